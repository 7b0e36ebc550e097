/*
 * Loads WebView2Loader.dll from the folder of the running program, looks up two functions in it
 * and asks one of them for the runtime's version. load_loader must succeed first, because
 * runtime_version calls through the pointer it filled in without checking it.
 */
#include "platform/webview2/webview2_loader_windows.h"

#include "platform/os/windows_text.h"
#include "platform/webview2/webview2_com_windows.h"

namespace brambledock::platform::webview2 {

Result<Loader> load_loader() {
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    // The + 1 keeps the last separator, so the file name can be appended directly.
    const auto folder = self.substr(0, self.find_last_of(L"\\/") + 1);
    HMODULE module =
        LoadLibraryExW((folder + L"WebView2Loader.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return Error{"cannot load WebView2Loader.dll: " + last_error_message()};
    Loader loader;
    loader.create_environment = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.browser_version = reinterpret_cast<BrowserVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!loader.create_environment || !loader.browser_version)
        return Error{std::string("WebView2Loader.dll lacks the functions this program needs")};
    // The module stays loaded, because the returned pointers lead into its code.
    return loader;
}

Result<std::string> runtime_version(const Loader& loader) {
    LPWSTR version = nullptr;
    const HRESULT found = loader.browser_version(nullptr, &version);
    // Taken before the result is checked, so a text that was handed out is freed on the error path
    // too.
    std::string text = take_text(version);
    if (FAILED(found) || text.empty())
        return Error{"could not find the WebView2 runtime" +
                     (FAILED(found) ? ": " + hresult_text(found) : "")};
    return text;
}

} // namespace brambledock::platform::webview2
