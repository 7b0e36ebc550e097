// Our side of WebView2's COM contract: the callback objects we hand it and the environment's
// options. Each answers QueryInterface for its own interface and for IUnknown, as a COM
// client (the loader, or the runtime marshalling a handler) may ask for either.
#pragma once

#include "webview2_interface_ids.h"

// windows.h before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <atomic>
#include <functional>
#include <string>
#include <wrl/client.h>

// COM objects end through Release(), never through a pointer to their interface, whose
// destructor COM leaves non-virtual on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace brambledock::platform::webview2 {

// The reference count and QueryInterface of one object that implements `Interface`.
template <class Interface> class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out)
            return E_POINTER;
        if (id == IID_IUnknown || id == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> m_count{1};
};

// A ComPtr that takes over the reference `object` came with. MinGW-w64's ComPtr::Attach adds
// a reference of its own, unlike WRL's, which would keep every object alive for ever.
template <class Interface> Microsoft::WRL::ComPtr<Interface> adopt(Interface* object) {
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// One WebView2 callback interface answered by a C++ function.
template <class Interface, class... Args> class Callback final : public ComObject<Interface> {
public:
    explicit Callback(std::function<HRESULT(Args...)> function) : m_function(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    std::function<HRESULT(Args...)> m_function;
};

template <class Interface, class... Args, class Function>
Microsoft::WRL::ComPtr<Interface> callback(Function function) {
    return adopt<Interface>(new Callback<Interface, Args...>(std::move(function)));
}

// The environment's options: the browser arguments are ours, the rest keep their defaults.
Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments);

// Texts WebView2 hands out are the receiver's to free: the UTF-8 text, the original freed.
std::string take_text(LPWSTR text);
std::string hresult_text(HRESULT result);

} // namespace brambledock::platform::webview2

#pragma GCC diagnostic pop
