/*
 * Wraps the system's standard accessible object for a window's client area so that screen readers
 * get the control's own name, description, role and default action. AccessibleObject answers
 * those, and the link state, for the control itself from an Accessibility, and forwards every
 * other call and every child id to the wrapped object. AnswerGetObject handles WM_GETOBJECT: it
 * acts only for OBJID_CLIENT, gets the oleacc and oleaut32 functions from SystemDlls, creates the
 * standard object and wraps it. It hands the wrapper out through LresultFromObject and then drops
 * its own reference. The default action does not run inside the client's call; it is posted to the
 * window as kDefaultActionMessage.
 */
#include "win/Accessible.h"

#include "win/Com.h"

namespace shellforge::win {
namespace {

// True only for a VT_I4 variant holding CHILDID_SELF. A child id such as 3, or any other variant
// type, goes to the system's object, so the overrides below apply to the control alone.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's standard object for a window, with our texts and role in front. Everything
// else, children included, is the system's. Every interface that a client can ask for is this
// object's own, forwarded, so that none of them leads back to the unwrapped object.
class AccessibleObject final : public IAccessible, public IOleWindow, public IEnumVARIANT {
public:
    // Takes over the reference in inner. Each query's result is ignored: a failed one leaves its
    // pointer empty, and QueryInterface then does not offer that interface.
    AccessibleObject(ComPtr<IAccessible> inner, HWND window, const Accessibility& accessibility,
                     const Oleaut32Functions& oleaut32)
        : inner_(std::move(inner)), window_(window), accessibility_(accessibility),
          oleaut32_(oleaut32) {
        inner_->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(innerWindow_.put()));
        inner_->QueryInterface(__uuidof(IEnumVARIANT),
                               reinterpret_cast<void**>(innerChildren_.put()));
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // The out pointer is cleared first, so E_NOINTERFACE leaves the caller holding null.
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown and IDispatch map to the same IAccessible base, so every query for IUnknown
        // returns one pointer, as COM identity requires.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible))
            *object = static_cast<IAccessible*>(this);
        else if (id == __uuidof(IOleWindow) && innerWindow_)
            *object = static_cast<IOleWindow*>(this);
        else if (id == __uuidof(IEnumVARIANT) && innerChildren_)
            *object = static_cast<IEnumVARIANT*>(this);
        else
            return E_NOINTERFACE;
        // The reference handed out belongs to the caller, who releases it.
        AddRef();
        return S_OK;
    }
    // Interlocked, so that the count stays right if clients call from more than one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&references_);
        // The last Release deletes the object; the destructor is private, so nothing else may end
        // it.
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Type information and Invoke go unchanged to the system's object.
        return inner_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return inner_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return inner_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* badArgument) override {
        return inner_->Invoke(member, id, locale, flags, parameters, result, exception,
                              badArgument);
    }

    // IAccessible: ours for the control itself where we have something to say.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // For example, a name of L"Open" gives a new BSTR L"Open" for CHILDID_SELF. An empty name,
        // or any child id, gets the system's answer.
        if (IsSelf(child) && !accessibility_.name.empty())
            return Text(accessibility_.name, name);
        return inner_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (IsSelf(child) && !accessibility_.description.empty())
            return Text(accessibility_.description, description);
        return inner_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (IsSelf(child) && accessibility_.role != 0) {
            // Only our own path checks the pointer; the forwarded path leaves the check to the
            // system's object.
            if (!role)
                return E_POINTER;
            role->vt = VT_I4;
            role->lVal = accessibility_.role;
            return S_OK;
        }
        return inner_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        // The system's state comes first. The link flag is ORed in only when that call succeeded,
        // the child is the control itself, the role is a link and the state is a VT_I4.
        const HRESULT result = inner_->get_accState(child, state);
        // A link says that it is one, as the system's own links do.
        if (SUCCEEDED(result) && IsSelf(child) && accessibility_.role == ROLE_SYSTEM_LINK &&
            state->vt == VT_I4)
            state->lVal |= STATE_SYSTEM_LINKED;
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (IsSelf(child) && !accessibility_.defaultAction.empty())
            return Text(accessibility_.defaultAction, action);
        return inner_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        // S_OK means the message was posted, not that the action has run; a failed post gives
        // E_FAIL.
        if (IsSelf(child) && !accessibility_.defaultAction.empty())
            return PostMessageW(window_, kDefaultActionMessage, 0, 0) ? S_OK : E_FAIL;
        return inner_->accDoDefaultAction(child);
    }

    // IOleWindow: the system's.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        // Reached only through the IOleWindow that QueryInterface hands out, and it does so only
        // while innerWindow_ is set.
        return innerWindow_->GetWindow(window);
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override {
        return innerWindow_->ContextSensitiveHelp(enter);
    }

    // IEnumVARIANT: the system's children, in its order. A clone is a new enumeration, so the
    // system's own will do.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* children, ULONG* fetched) override {
        // The enumeration position is the system enumerator's own, so all callers of this object
        // share it.
        return innerChildren_->Next(count, children, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return innerChildren_->Skip(count); }
    HRESULT STDMETHODCALLTYPE Reset() override { return innerChildren_->Reset(); }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
        return innerChildren_->Clone(copy);
    }

    // IAccessible: the system's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // Child ids and the put_ calls pass through unchanged. A name set here does not replace a
        // non-empty accessibility_.name, which get_accName still answers first.
        return inner_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return inner_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return inner_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return inner_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return inner_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return inner_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return inner_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return inner_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return inner_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return inner_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return inner_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return inner_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return inner_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return inner_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return inner_->put_accValue(child, value);
    }

private:
    // Private, so the object can only be ended through Release.
    ~AccessibleObject() = default;

    // The BSTR comes from the oleaut32 function table the object holds, and the caller owns it. A
    // null allocation gives E_OUTOFMEMORY.
    HRESULT Text(const std::wstring& text, BSTR* result) const {
        if (!result)
            return E_POINTER;
        *result = oleaut32_.SysAllocString(text.c_str());
        return *result ? S_OK : E_OUTOFMEMORY;
    }

    ComPtr<IAccessible> inner_;
    ComPtr<IOleWindow> innerWindow_;     // empty where the system's object has none
    ComPtr<IEnumVARIANT> innerChildren_; // likewise
    HWND window_;
    // Copied, so the object can outlive the caller's Accessibility and the WM_GETOBJECT call.
    Accessibility accessibility_;
    Oleaut32Functions oleaut32_;
    // Starts at 1: the reference held by whoever creates the object.
    LONG references_ = 1;
};

} // namespace

bool AnswerGetObject(SystemDlls& dlls, HWND window, WPARAM wParam, LPARAM lParam,
                     const Accessibility& accessibility, LRESULT& result) noexcept {
    // The object id is a DWORD; a 64-bit lParam may carry it sign-extended or not.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return false;
    // Catches throws from loading the DLLs and from new alike.
    try {
        const OleaccFunctions& oleacc = dlls.Oleacc();
        const Oleaut32Functions& oleaut32 = dlls.Oleaut32();
        // The client calls into the object through COM, for as long as it keeps it.
        dlls.StayInCom();
        ComPtr<IAccessible> inner;
        // On failure the system answers WM_GETOBJECT with its own object.
        if (FAILED(oleacc.CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                    reinterpret_cast<void**>(inner.put()))))
            return false;
        // The new object holds one reference, which is this function's own.
        auto* object = new AccessibleObject(std::move(inner), window, accessibility, oleaut32);
        // The result holds a reference of its own.
        result = oleacc.LresultFromObject(__uuidof(IAccessible), wParam,
                                          static_cast<IAccessible*>(object));
        // Drops this function's reference. If LresultFromObject took none, this deletes the
        // object.
        object->Release();
        // A negative result is a failed HRESULT, and false then leaves the answer to the system.
        return result >= 0;
    } catch (...) {
        // No oleacc, or no memory: the system's own object is better than none.
        return false;
    }
}

} // namespace shellforge::win
