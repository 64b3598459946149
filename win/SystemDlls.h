#pragma once
// Windows' own DLLs that only some commands need, loaded by full path from the system folder
// the first time a command asks for one, so that start-up loads only what the first window
// uses. Their typed function pointers are kept here and nowhere else.
#include "win/Handles.h"

#include <windows.h>

#include <commdlg.h>
#include <objbase.h>
#include <oleacc.h>
#include <oleauto.h>
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>

namespace shellforge::win {

// The functions taken from each DLL. A call such as ShellExecuteW(...) becomes
// App().Dlls().Shell32().ShellExecuteW(...) once its name is listed here.
#define SHELLFORGE_COMDLG32(F) F(GetOpenFileNameW)
#define SHELLFORGE_SHELL32(F) F(ShellExecuteW) F(DragQueryFileW) F(DragFinish)
#define SHELLFORGE_OLE32(F) F(CoInitializeEx) F(CoUninitialize) F(CoCreateInstance)
#define SHELLFORGE_OLEAUT32(F) F(SysAllocString)
#define SHELLFORGE_OLEACC(F) F(CreateStdAccessibleObject) F(LresultFromObject)

#define SHELLFORGE_POINTER(name) decltype(&::name) name = nullptr;
struct Comdlg32Functions {
    SHELLFORGE_COMDLG32(SHELLFORGE_POINTER)
};
struct Shell32Functions {
    SHELLFORGE_SHELL32(SHELLFORGE_POINTER)
};
struct Ole32Functions {
    SHELLFORGE_OLE32(SHELLFORGE_POINTER)
};
struct Oleaut32Functions {
    SHELLFORGE_OLEAUT32(SHELLFORGE_POINTER)
};
struct OleaccFunctions {
    SHELLFORGE_OLEACC(SHELLFORGE_POINTER)
};
#undef SHELLFORGE_POINTER

struct FreeModule {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = UniqueHandle<HMODULE, FreeModule>;

class SystemDlls {
public:
    // Loads a DLL from a full path; nullptr with the last error set when it cannot.
    using Loader = std::function<HMODULE(const std::wstring& path)>;

    SystemDlls();
    ~SystemDlls();
    SystemDlls(const SystemDlls&) = delete;
    SystemDlls& operator=(const SystemDlls&) = delete;

    // Each loads its DLL on the first call and keeps it to the end. A DLL that cannot be
    // loaded, or lacks a function, throws with a message that names it; the next call tries
    // again.
    const Comdlg32Functions& Comdlg32();
    const Shell32Functions& Shell32();
    const Ole32Functions& Ole32();
    const Oleaut32Functions& Oleaut32();
    const OleaccFunctions& Oleacc();

    // Enters COM on this thread until the DLLs are freed: accessibility clients call into our
    // objects through it long after the request that made them.
    void StayInCom();

    // The full path of name in the system folder, where Windows' own DLLs are and nothing
    // planted beside the program or in the current folder can stand in for them.
    static std::wstring SystemPath(const wchar_t* name);
    // Tests put in a loader that fails.
    void SetLoader(Loader loader) { loader_ = std::move(loader); }

private:
    template <typename Functions> struct Loaded {
        UniqueModule module;
        Functions functions;
    };
    // The DLL from the system folder, or throws; apart from Ensure, so that it is built once.
    UniqueModule Load(const wchar_t* name);
    template <typename Functions, typename Fill>
    const Functions& Ensure(std::optional<Loaded<Functions>>& slot, const wchar_t* name, Fill fill);

    Loader loader_;
    std::optional<Loaded<Comdlg32Functions>> comdlg32_;
    std::optional<Loaded<Shell32Functions>> shell32_;
    std::optional<Loaded<Ole32Functions>> ole32_;
    std::optional<Loaded<Oleaut32Functions>> oleaut32_;
    std::optional<Loaded<OleaccFunctions>> oleacc_;
    // Undone by the destructor, before ole32 is freed.
    bool inCom_ = false;
};

} // namespace shellforge::win
