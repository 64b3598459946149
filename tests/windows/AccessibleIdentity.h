#pragma once
// Whether a control's accessible object keeps COM identity: asked for another of its interfaces
// (its window, its children), a client must get back to the same object, not the system's one
// behind it.
#include "base/Utf8.h"

#include <windows.h>

#include <oleacc.h>

#include <string>
#include <utility>

namespace shellforge::test {

// Whether each other interface that a client may ask for leads back to the same object: the
// same identity, and the same name.
inline std::string SameThroughOthers(IAccessible* object, const std::string& name) {
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    std::string differences;
    const std::pair<const char*, IID> others[] = {{"IOleWindow", __uuidof(IOleWindow)},
                                                  {"IEnumVARIANT", __uuidof(IEnumVARIANT)}};
    for (const auto& [label, id] : others) {
        IUnknown* other = nullptr;
        if (FAILED(object->QueryInterface(id, reinterpret_cast<void**>(&other))))
            continue;
        IUnknown* otherIdentity = nullptr;
        IAccessible* back = nullptr;
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&otherIdentity));
        other->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&back));
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR backName = nullptr;
        std::string through = "no IAccessible";
        if (back) {
            const HRESULT result = back->get_accName(self, &backName);
            through = backName && SUCCEEDED(result) ? shellforge::Narrow(backName) : "(none)";
            SysFreeString(backName);
        }
        if (otherIdentity != identity || through != name)
            differences += std::string(differences.empty() ? "" : ", ") + label + " leads to " +
                           (otherIdentity != identity ? "another object" : "the same object") +
                           " named " + through;
        if (back)
            back->Release();
        if (otherIdentity)
            otherIdentity->Release();
        other->Release();
    }
    if (identity)
        identity->Release();
    return differences.empty() ? "same" : differences;
}

} // namespace shellforge::test
