/*
 * Provides the options object WebView2 reads when its environment is created, and the helpers that
 * carry text across the COM boundary. Text handed out is a copy made with CoTaskMemAlloc, and text
 * received is converted to UTF-8 and freed with CoTaskMemFree, so both directions keep the COM
 * rule that the receiver frees.
 */
#include "platform/webview2/webview2_com_windows.h"

#include "platform/os/windows_text.h"

#include <cstring>

namespace brambledock::platform::webview2 {

namespace {

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (!out)
        return E_POINTER;
    // One character more than size(), which does not count the terminating null the receiver
    // relies on.
    const auto bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(std::wstring arguments) : m_arguments(std::move(arguments)) {}
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(m_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // Null clears the value, as a std::wstring must not be assigned from a null pointer.
        m_arguments = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(m_language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        m_language = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(m_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        m_version = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = m_single_sign_on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        m_single_sign_on = value;
        return S_OK;
    }

private:
    std::wstring m_arguments, m_language, m_version;
    BOOL m_single_sign_on = FALSE;
};

} // namespace

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments) {
    // A new object already counts one reference, which adopt takes over without adding another, so
    // the last ComPtr to let go deletes it.
    return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions(std::move(browser_arguments)));
}

std::string take_text(LPWSTR text) {
    // Null gives an empty text, so callers can pass on a pointer that a failed call never filled.
    if (!text)
        return {};
    std::string utf8 = narrow(text);
    CoTaskMemFree(text);
    return utf8;
}

std::string hresult_text(HRESULT result) {
    return system_message(static_cast<unsigned long>(result));
}

} // namespace brambledock::platform::webview2
