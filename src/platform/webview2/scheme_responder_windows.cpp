/*
 * Copies a WebView2 resource request into plain program data and carries the program's answer
 * back. read_request() makes the copy; scheme_responder() wraps the pending request in a finisher,
 * which builds a WebView2 response, sets it on the event's arguments and completes the deferral. A
 * request that is to stay open moves into a static list instead, until release_hanging_requests()
 * empties it.
 */
#include "platform/webview2/scheme_responder_windows.h"

#include "platform/os/windows_text.h"
#include "platform/schemes/scheme_answer.h"

#include <memory>
#include <shlwapi.h>
#include <vector>

namespace brambledock::platform {

using Microsoft::WRL::ComPtr;
using webview2::take_text;

namespace {

// Requests the program chose never to answer, held open until the Shell goes away.
std::vector<webview2::PendingRequest>& hanging_requests() {
    static std::vector<webview2::PendingRequest> requests;
    return requests;
}

class WebView2SchemeFinisher final : public SchemeFinisher {
public:
    explicit WebView2SchemeFinisher(webview2::PendingRequest request) : m_request(std::move(request)) {}

    void finish(SchemeResponse response) override {
        // The stream takes its own copy of the body, so the response need not outlive this call.
        const auto body = webview2::adopt(SHCreateMemStream(
            reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
        std::string headers;
        for (const auto& [name, value] : response.headers)
            headers += name + ": " + (m_request.to_web ? m_request.to_web(value) : value) + "\r\n";
        ComPtr<ICoreWebView2WebResourceResponse> answer;
        if (SUCCEEDED(m_request.environment->CreateWebResourceResponse(body.Get(), response.status, L"",
                                                                       widen(headers).c_str(), &answer)))
            m_request.args->put_Response(answer.Get());
        // Completed even if no response could be made, so the request does not stay pending. The
        // response has to be set before this, as completing ends the event.
        m_request.deferral->Complete();
    }

    // WebView2 has no way to fail a request it asked us for: a 502 with the reason is the
    // nearest, and the page treats it as the failure it is.
    void finish_with_error(const std::string& message) override {
        finish({502, {{"Content-Type", "text/plain; charset=utf-8"}}, message});
    }

    // The moved request keeps its deferral uncompleted, and that is what leaves the page waiting.
    void keep_open() override { hanging_requests().push_back(std::move(m_request)); }

private:
    webview2::PendingRequest m_request;
};

} // namespace

namespace webview2 {

SchemeResponder scheme_responder(PendingRequest request) {
    return make_scheme_responder(std::make_unique<WebView2SchemeFinisher>(std::move(request)),
                                 &Shell::run_on_main);
}

void release_hanging_requests() {
    hanging_requests().clear();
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
    // Without a content stream the body stays empty.
    if (SUCCEEDED(request.get_Content(&content)) && content) {
        char buffer[16384];
        ULONG got = 0;
        // With full reads, a 40000-byte body arrives as 16384, 16384 and 7232 bytes, and a read of
        // 0 ends the loop. Appending by count keeps zero bytes in the body.
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0)
            copy.body.append(buffer, got);
    }
    return copy;
}

} // namespace webview2

} // namespace brambledock::platform
