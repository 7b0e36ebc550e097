// The request objects of requests.cpp, for the web view and the environment.
#pragma once

#include "fake_webview2.h"

namespace fake_webview2 {

// The event's arguments for `request`; `done` gets the answer once the program completed
// the deferral (or, without a deferral, once its handler returned).
ICoreWebView2WebResourceRequestedEventArgs* make_request_args(Request request,
                                                              std::function<void(Answer)> done);
void finish_if_not_deferred(ICoreWebView2WebResourceRequestedEventArgs* args);
// ICoreWebView2Environment::CreateWebResourceResponse.
HRESULT make_response(IStream* content, int status, LPCWSTR headers, ICoreWebView2WebResourceResponse** out);

} // namespace fake_webview2
