/*
 * Loads Windows DLLs lazily by full system-folder path and resolves their listed functions into
 * typed pointers. Each accessor calls Ensure. On the first successful call, Ensure loads the
 * module through loader_, fills every pointer through Find and keeps both in a slot. A failure
 * throws a message naming the DLL or function and leaves the slot empty for a later retry.
 * StayInCom ties COM initialisation to the object's lifetime.
 */
#include "win/SystemDlls.h"

#include "base/Utf8.h"

#include <stdexcept>

namespace shellforge::win {
namespace {

// The system's own words for an error, without the line break it ends with.
std::wstring ErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // Trailing line breaks and spaces are all trimmed.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    // std::to_wstring would link a whole printf.
    return text.empty() ? L"error " + Widen(std::to_string(error)) : text;
}

// The function called name, or throws. Not a template: the throw is built once, not per type.
void* FindFunction(HMODULE module, const char* name) {
    // Through void*: a cast between unrelated function types is what GetProcAddress means.
    if (void* function = reinterpret_cast<void*>(GetProcAddress(module, name)))
        return function;
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    // The message names both the missing function and the module's path.
    throw std::runtime_error("Cannot find " + std::string(name) + " in " + Narrow(path));
}

// Fills pointer with the function called name, or throws.
template <typename Function> void Find(HMODULE module, Function& pointer, const char* name) {
    pointer = reinterpret_cast<Function>(FindFunction(module, name));
}

} // namespace

SystemDlls::SystemDlls()
    // Its own dependencies are looked for beside it too, in the system folder.
    : loader_([](const std::wstring& path) {
          return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      }) {}

SystemDlls::~SystemDlls() {
    // Only a successful StayInCom is undone. ole32_ is a member, so its module is still loaded
    // while this body runs.
    if (inCom_)
        ole32_->functions.CoUninitialize();
}

std::wstring SystemDlls::SystemPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH or more means the folder did not fit.
    if (length == 0 || length >= MAX_PATH)
        throw std::runtime_error("Cannot find the system folder");
    std::wstring path(folder, length);
    // The separator is added only when missing.
    if (path.back() != L'\\')
        path += L'\\';
    return path + name;
}

UniqueModule SystemDlls::Load(const wchar_t* name) {
    const std::wstring path = SystemPath(name);
    UniqueModule module(loader_(path));
    if (!module)
        throw std::runtime_error(
            Narrow(L"Cannot load " + path + L": " + ErrorText(GetLastError())));
    return module;
}

template <typename Functions, typename Fill>
const Functions& SystemDlls::Ensure(std::optional<Loaded<Functions>>& slot, const wchar_t* name,
                                    Fill fill) {
    if (!slot) {
        UniqueModule module = Load(name);
        Functions functions;
        // If fill throws, module is freed during unwinding and slot stays empty, so the next call
        // loads again.
        fill(module.get(), functions);
        slot.emplace(Loaded<Functions>{std::move(module), functions});
    }
    return slot->functions;
}

// Turns each name in a SHELLFORGE_ list into a Find call on the pointer of the same name.
#define SHELLFORGE_FIND(name) Find(module, functions.name, #name);

const Comdlg32Functions& SystemDlls::Comdlg32() {
    return Ensure(comdlg32_, L"comdlg32.dll", [](HMODULE module, Comdlg32Functions& functions) {
        SHELLFORGE_COMDLG32(SHELLFORGE_FIND)
    });
}

const Shell32Functions& SystemDlls::Shell32() {
    return Ensure(shell32_, L"shell32.dll", [](HMODULE module, Shell32Functions& functions) {
        SHELLFORGE_SHELL32(SHELLFORGE_FIND)
    });
}

const Ole32Functions& SystemDlls::Ole32() {
    return Ensure(ole32_, L"ole32.dll", [](HMODULE module, Ole32Functions& functions) {
        SHELLFORGE_OLE32(SHELLFORGE_FIND)
    });
}

const Oleaut32Functions& SystemDlls::Oleaut32() {
    return Ensure(oleaut32_, L"oleaut32.dll", [](HMODULE module, Oleaut32Functions& functions) {
        SHELLFORGE_OLEAUT32(SHELLFORGE_FIND)
    });
}

const OleaccFunctions& SystemDlls::Oleacc() {
    return Ensure(oleacc_, L"oleacc.dll", [](HMODULE module, OleaccFunctions& functions) {
        SHELLFORGE_OLEACC(SHELLFORGE_FIND)
    });
}

#undef SHELLFORGE_FIND

void SystemDlls::StayInCom() {
    if (!inCom_)
        inCom_ = SUCCEEDED(Ole32().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

} // namespace shellforge::win
