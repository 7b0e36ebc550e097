// A private-scheme request WebView2 handed us through WebResourceRequested, held open by its
// deferral until the program answers it.
#pragma once

#include "platform/ui/web_view.h"
#include "platform/webview2/webview2_com_windows.h"

#include <functional>
#include <string>

namespace brambledock::platform::webview2 {

struct PendingRequest {
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    Microsoft::WRL::ComPtr<ICoreWebView2Deferral> deferral;
    // Header values of the answer, back into WebView2's spelling of the private schemes.
    std::function<std::string(const std::string&)> to_web;
};

// The responder for one request (the rule of scheme_answer.h); on the main thread, as
// WebView2 raised it.
SchemeResponder scheme_responder(PendingRequest request);
// Lets go of the requests the program left unanswered on purpose; when the Shell goes.
void release_hanging_requests();

// The program's copy of the request: method, address, headers and body as WebView2 gave
// them (the address and header values still in WebView2's spelling).
SchemeRequest read_request(ICoreWebView2WebResourceRequest& request);

} // namespace brambledock::platform::webview2
