#include "platform/scheme_responder_windows.h"

#include "platform/windows_text.h"

#include <atomic>
#include <shlwapi.h>

namespace brambledock::platform {

using Microsoft::WRL::ComPtr;
using webview2::take_text;

struct SchemeResponder::State {
    webview2::PendingRequest request;
    std::atomic<bool> answered{false};
    bool hanging = false;

    bool claim() { return !answered.exchange(true); }

    void finish(const SchemeResponse& response) {
        const auto body = webview2::adopt(SHCreateMemStream(
            reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
        std::string headers;
        for (const auto& [name, value] : response.headers)
            headers += name + ": " + (request.to_web ? request.to_web(value) : value) + "\r\n";
        ComPtr<ICoreWebView2WebResourceResponse> answer;
        if (SUCCEEDED(request.environment->CreateWebResourceResponse(body.Get(), response.status, L"",
                                                                     widen(headers).c_str(), &answer)))
            request.args->put_Response(answer.Get());
        request.deferral->Complete();
    }

    // WebView2 has no way to fail a request it asked us for: a 502 with the reason is the
    // nearest, and the page treats it as the failure it is.
    void finish_with_error(const std::string& message) {
        finish({502, {{"Content-Type", "text/plain; charset=utf-8"}}, message});
    }

    ~State() {
        if (hanging)
            return;
        Shell::run_on_main([request = request, unanswered = !answered.load()]() mutable {
            if (unanswered) {
                State dropped;
                dropped.request = std::move(request);
                dropped.hanging = true;
                dropped.finish_with_error("request dropped without an answer");
            }
        });
    }
};

SchemeResponder::SchemeResponder(std::shared_ptr<State> state) : m_state(std::move(state)) {
}

void SchemeResponder::respond(SchemeResponse response) const {
    if (!m_state || !m_state->claim())
        return;
    Shell::run_on_main([state = m_state, response = std::move(response)] { state->finish(response); });
}

void SchemeResponder::fail(std::string message) const {
    if (!m_state || !m_state->claim())
        return;
    Shell::run_on_main(
        [state = m_state, message = std::move(message)] { state->finish_with_error(message); });
}

void SchemeResponder::leave_unanswered() const {
    if (!m_state || !m_state->claim())
        return;
    // The deferral stays open until the Shell (and the web view with it) goes away.
    Shell::run_on_main([state = m_state] { state->hanging = true; });
}

namespace webview2 {

SchemeResponder scheme_responder(PendingRequest request) {
    auto state = std::make_shared<SchemeResponder::State>();
    state->request = std::move(request);
    return SchemeResponder(std::move(state));
}

SchemeRequest read_request(ICoreWebView2WebResourceRequest& request) {
    LPWSTR uri_text = nullptr, method_text = nullptr;
    request.get_Uri(&uri_text);
    request.get_Method(&method_text);
    SchemeRequest copy{take_text(method_text), take_text(uri_text), {}, {}};
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (SUCCEEDED(request.get_Headers(&headers)) && SUCCEEDED(headers->GetIterator(&iterator))) {
        BOOL has = FALSE;
        while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
            LPWSTR name = nullptr, value = nullptr;
            if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)))
                copy.headers.emplace_back(take_text(name), take_text(value));
            BOOL next = FALSE;
            iterator->MoveNext(&next);
        }
    }
    ComPtr<IStream> content;
    if (SUCCEEDED(request.get_Content(&content)) && content) {
        char buffer[16384];
        ULONG got = 0;
        // A 40000-byte body arrives as 16384, 16384 and 7232 bytes if each read fills what it can;
        // a read of zero bytes ends the loop, even when it reports success.
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0)
            copy.body.append(buffer, got);
    }
    return copy;
}

} // namespace webview2

} // namespace brambledock::platform
