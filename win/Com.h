#pragma once
// Owners for COM: the apartment a scope needs and the interface pointers it holds.
#include "win/SystemDlls.h"

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace shellforge::win {

// COM for the length of a scope. A thread that already has COM keeps it as it is.
class ComScope {
public:
    explicit ComScope(const Ole32Functions& ole32)
        : uninitialize_(ole32.CoUninitialize),
          result_(ole32.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // Only a successful call (S_OK or S_FALSE) is undone; RPC_E_CHANGED_MODE is not.
        if (SUCCEEDED(result_))
            uninitialize_();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    decltype(Ole32Functions::CoUninitialize) uninitialize_;
    HRESULT result_;
};

// Releases its interface with its owner.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For the out-parameter of a call that creates the object; releases what was held.
    T** put() {
        reset();
        return &pointer_;
    }
    void reset() {
        if (pointer_)
            std::exchange(pointer_, nullptr)->Release();
    }

private:
    T* pointer_ = nullptr;
};

} // namespace shellforge::win
