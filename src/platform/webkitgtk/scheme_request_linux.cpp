// Private schemes on WebKitGTK: each request is copied out of WebKit for the handler, and
// its answer is written back as WebKit wants it. When and how often a request is answered
// is decided by scheme_answer.cpp.
#include "platform/schemes/scheme_answer.h"
#include "platform/webkitgtk/shell_impl_linux.h"

#include <memory>
#include <vector>

namespace brambledock::platform {
namespace {

// Requests deliberately left unanswered; released when the Shell goes away.
std::vector<WebKitURISchemeRequest*>& hanging_requests() {
    static std::vector<WebKitURISchemeRequest*> requests;
    return requests;
}

std::string read_all(GInputStream* stream) {
    std::string body;
    if (!stream)
        return body;
    char buffer[16384];
    for (;;) {
        const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (got <= 0)
            break;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    return body;
}

HttpHeaders copy_headers(SoupMessageHeaders* headers) {
    HttpHeaders out;
    if (!headers)
        return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<HttpHeaders*>(data)->emplace_back(name, value);
        },
        &out);
    return out;
}

// Takes the body over without copying it: the stream WebKit reads owns it from here on.
void finish_with(WebKitURISchemeRequest* request, SchemeResponse& response) {
    const auto size = response.body.size();
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // WebKit takes the document's type from here, not from the header list.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// Holds one strong reference to the request; created and destroyed on the main thread.
class WebKitSchemeFinisher final : public SchemeFinisher {
public:
    explicit WebKitSchemeFinisher(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

    void finish(SchemeResponse response) override { finish_with(m_request.get(), response); }

    void finish_with_error(const std::string& message) override {
        GErrorPtr error(
            g_error_new_literal(g_quark_from_static_string("brambledock-scheme"), 1, message.c_str()));
        webkit_uri_scheme_request_finish_error(m_request.get(), error.get());
    }

    void keep_open() override {
        hanging_requests().push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(m_request.get())));
    }

private:
    GObjectPtr<WebKitURISchemeRequest> m_request;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& handler = *static_cast<SchemeHandler*>(data);
    SchemeRequest copy;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    copy.method = method ? method : "GET";
    copy.uri = webkit_uri_scheme_request_get_uri(request);
    copy.headers = copy_headers(webkit_uri_scheme_request_get_http_headers(request));
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    copy.body = read_all(body.get());
    handler(std::move(copy),
            make_scheme_responder(std::make_unique<WebKitSchemeFinisher>(request), &Shell::run_on_main));
}

} // namespace

void release_hanging_scheme_requests() {
    for (auto* request : hanging_requests())
        g_object_unref(request);
    hanging_requests().clear();
}

void Shell::register_scheme(const std::string& name, SchemeHandler handler) {
    auto& stored = m_impl->schemes.emplace_back(std::move(handler));
    webkit_web_context_register_uri_scheme(m_impl->context.get(), name.c_str(), on_scheme_request, &stored,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_impl->context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

} // namespace brambledock::platform
