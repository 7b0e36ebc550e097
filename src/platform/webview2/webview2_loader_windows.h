// WebView2Loader.dll, the SDK's loader that finds the runtime: the two entry points this
// program uses.
#pragma once

#include "common/result.h"
#include "webview2_interface_ids.h"

namespace brambledock::platform::webview2 {

using CreateEnvironmentFunction =
    HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFunction = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, LPWSTR*);

struct Loader {
    CreateEnvironmentFunction create_environment = nullptr;
    BrowserVersionFunction browser_version = nullptr;
};

// The loader from the program's own folder, never from a search path.
Result<Loader> load_loader();

// The installed runtime's version, or an error when there is none this user can use.
Result<std::string> runtime_version(const Loader& loader);

} // namespace brambledock::platform::webview2
