// ReadAccessible <output file> (read|do <window>)...: what a screen reader gets, asked from
// another process. For "read" it writes one line per window, tab-separated and UTF-8: the
// window, then the client area's name, role, description, default action and state, each
// read through AccessibleObjectFromWindow, and last "same" when the object's other interfaces
// (its window, its children) lead back to the same object, or what they lead to instead. "do"
// asks for the default action. Windows are
// given as hexadecimal handles.
#include "AccessibleIdentity.h"
#include "base/Utf8.h"

#include <windows.h>

#include <oleacc.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A text answer, or "(none)" when there is none.
std::string Text(HRESULT result, BSTR text) {
    std::string value = SUCCEEDED(result) && text ? shellforge::Narrow(text) : "(none)";
    SysFreeString(text);
    return value;
}

std::string Number(HRESULT result, const VARIANT& value) {
    return SUCCEEDED(result) && value.vt == VT_I4 ? std::to_string(value.lVal) : "(none)";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc % 2 != 0)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::ofstream out(argv[1], std::ios::binary);
    int status = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::wstring command = argv[i];
        const auto window = reinterpret_cast<HWND>(std::wcstoull(argv[i + 1], nullptr, 16));
        IAccessible* object = nullptr;
        // __uuidof: liboleacc.a's IID_IAccessible is an import thunk, not the GUID.
        if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                              __uuidof(IAccessible),
                                              reinterpret_cast<void**>(&object)))) {
            out << shellforge::Narrow(argv[i + 1]) << "\tno object\n";
            status = 1;
            continue;
        }
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        if (command == L"do") {
            if (FAILED(object->accDoDefaultAction(self)))
                status = 1;
        } else {
            BSTR name = nullptr, description = nullptr, action = nullptr;
            VARIANT role{}, state{};
            const HRESULT nameResult = object->get_accName(self, &name);
            const HRESULT roleResult = object->get_accRole(self, &role);
            const HRESULT descriptionResult = object->get_accDescription(self, &description);
            const HRESULT actionResult = object->get_accDefaultAction(self, &action);
            const HRESULT stateResult = object->get_accState(self, &state);
            const std::string nameText = Text(nameResult, name);
            out << shellforge::Narrow(argv[i + 1]) << '\t' << nameText << '\t'
                << Number(roleResult, role) << '\t' << Text(descriptionResult, description) << '\t'
                << Text(actionResult, action) << '\t' << Number(stateResult, state) << '\t'
                << shellforge::test::SameThroughOthers(object, nameText) << '\n';
        }
        object->Release();
    }
    CoUninitialize();
    return status;
}
