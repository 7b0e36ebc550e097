// GET requests on Linux over libsoup 3, the HTTP stack WebKitGTK already loads into the
// program (TLS through glib-networking). Each request runs on the calling thread in a main
// context of its own, so worker threads never meet the window's loop. Redirects are followed
// here rather than by libsoup, so that each one is checked before anything is sent to it.
#include "platform/http/http_client.h"
#include "platform/http/http_proxy_linux.h"
#include "platform/os/glib_owners.h"

#include <algorithm>
#include <atomic>
#include <libsoup/soup.h>
#include <stop_token>
#include <vector>

namespace brambledock::platform::http {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int max_redirects = 10;

struct GUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

struct MainContextDeleter {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// The request's own main context, the thread's default while the request runs: libsoup
// attaches everything it waits for there.
class OwnMainContext {
public:
    OwnMainContext() : m_context(g_main_context_new()) {
        g_main_context_push_thread_default(m_context.get());
    }
    OwnMainContext(const OwnMainContext&) = delete;
    OwnMainContext& operator=(const OwnMainContext&) = delete;
    ~OwnMainContext() {
        // Lets libsoup finish closing what it closes asynchronously before the context goes.
        while (g_main_context_iteration(m_context.get(), FALSE)) {
        }
        g_main_context_pop_thread_default(m_context.get());
    }
    GMainContext* get() const { return m_context.get(); }

private:
    std::unique_ptr<GMainContext, MainContextDeleter> m_context;
};

// Why a transfer was cancelled: the watch below, or nothing (an ordinary failure).
enum class Cut { None, Stall, Deadline };

// One request's state, shared by the callbacks and the watch.
struct Transfer {
    GMainContext* context = nullptr;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    std::chrono::milliseconds stall_limit{};
    std::optional<Clock::time_point> deadline;
    Clock::time_point last_arrival = Clock::now();
    Cut cut = Cut::None;
    // Set by a stop from any thread, acted on here: libsoup expects its cancellable to be
    // cancelled on the thread that runs the request.
    std::atomic<bool> stop_asked{false};
    // The pending asynchronous call's outcome.
    bool finished = false;
    GObjectPtr<GAsyncResult> result;

    void arrived() { last_arrival = Clock::now(); }

    // Runs the context until the pending call ends; the watch may cancel it meanwhile.
    GAsyncResult* wait() {
        finished = false;
        result.reset();
        while (!finished) {
            if (stop_asked.exchange(false))
                g_cancellable_cancel(cancellable.get());
            g_main_context_iteration(context, TRUE);
        }
        return result.get();
    }

    static void on_finished(GObject*, GAsyncResult* outcome, gpointer user) {
        auto& transfer = *static_cast<Transfer*>(user);
        transfer.result.reset(G_ASYNC_RESULT(g_object_ref(outcome)));
        transfer.finished = true;
    }
};

// Checks a few times per stall limit whether the server went quiet or time ran out.
gboolean watch(gpointer user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (transfer.deadline && now >= *transfer.deadline)
        transfer.cut = Cut::Deadline;
    else if (now - transfer.last_arrival >= transfer.stall_limit)
        transfer.cut = Cut::Stall;
    else
        return G_SOURCE_CONTINUE;
    g_cancellable_cancel(transfer.cancellable.get());
    return G_SOURCE_REMOVE;
}

struct SourceDeleter {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;

SourcePtr start_watch(Transfer& transfer) {
    const auto every =
        std::clamp(transfer.stall_limit / 20, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    SourcePtr source(g_timeout_source_new(static_cast<guint>(every.count())));
    g_source_set_callback(source.get(), &watch, &transfer, nullptr);
    g_source_attach(source.get(), transfer.context);
    return source;
}

// The certificate errors the caller's switches allow.
GTlsCertificateFlags tolerated(const TlsChecks& tls) {
    unsigned flags = 0;
    if (tls.accept_invalid_certs)
        flags |= G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_BAD_IDENTITY;
    if (tls.accept_invalid_hostnames)
        flags |= G_TLS_CERTIFICATE_BAD_IDENTITY;
    return static_cast<GTlsCertificateFlags>(flags);
}

gboolean on_accept_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer user) {
    const auto allowed = static_cast<unsigned>(GPOINTER_TO_UINT(user));
    return (static_cast<unsigned>(errors) & ~allowed) == 0;
}

bool is_redirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ResponseHead read_head(SoupMessage* message) {
    ResponseHead head;
    head.status = static_cast<long>(soup_message_get_status(message));
    head.reason = std::string(reason_phrase(head.status));
    if (head.reason.empty()) {
        const char* sent = soup_message_get_reason_phrase(message);
        head.reason = sent ? sent : "";
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        head.content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer user) {
            static_cast<HttpHeaders*>(user)->push_back({name, value});
        },
        &head.headers);
    return head;
}

GObjectPtr<SoupMessage> new_message(GUri* uri, const HttpRequest& request, GTlsCertificateFlags allowed) {
    GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", uri));
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    bool has_agent = false;
    for (const auto& header : request.headers) {
        soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
        has_agent = has_agent || g_ascii_strcasecmp(header.name.c_str(), "User-Agent") == 0;
    }
    if (!has_agent && !request.user_agent.empty())
        soup_message_headers_replace(headers, "User-Agent", request.user_agent.c_str());
    if (allowed != 0)
        g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(&on_accept_certificate),
                         GUINT_TO_POINTER(static_cast<unsigned>(allowed)));
    return message;
}

GObjectPtr<SoupSession> new_session(const HttpRequest& request) {
    GObjectPtr<SoupSession> session(soup_session_new_with_options("timeout", 0, "idle-timeout", 0, nullptr));
    auto proxy = choose_proxy(request.proxy);
    // libsoup starts with GLib's default resolver, which loads the proxy modules at the first
    // request: set only when the desktop's configuration needs them.
    if (proxy.kind != ProxyChoice::Kind::SystemDefault)
        soup_session_set_proxy_resolver(session.get(), proxy.resolver.get());
    // The body as sent, as the callers count and hash it: no decoding, no Accept-Encoding.
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    return session;
}

} // namespace

Result<Ok> http_get(const HttpRequest& request, ResponseReceiver& receiver, FailureKind& kind) {
    const auto fail = [&](const std::string& detail) -> Result<Ok> {
        return Error{"error sending request for url (" + request.url + "): " + detail};
    };
    GError* raw_error = nullptr;
    GUriPtr uri(g_uri_parse(request.url.c_str(), G_URI_FLAGS_ENCODED, &raw_error));
    if (!uri) {
        GErrorPtr error(raw_error);
        return fail(error->message);
    }
    const bool https_only = g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") == 0;

    OwnMainContext context;
    Transfer transfer;
    transfer.context = context.get();
    transfer.stall_limit = request.stall_limit;
    if (request.timeout)
        transfer.deadline = Clock::now() + *request.timeout;
    // A stop wakes this context, which then cancels the pending call.
    const std::stop_callback stopping(request.stop, [&transfer] {
        transfer.stop_asked = true;
        g_main_context_wakeup(transfer.context);
    });
    const SourcePtr watching = start_watch(transfer);
    const auto session = new_session(request);
    const auto allowed = tolerated(request.tls);

    // The error of a failed step, described as the caller's texts say it.
    const auto failed_with = [&](GError* raw) {
        GErrorPtr error(raw);
        if (request.stop.stop_requested()) {
            kind = FailureKind::Stopped;
            return fail(std::string(stopped_text));
        }
        if (transfer.cut == Cut::Stall) {
            kind = FailureKind::Stalled;
            return fail(stall_text(request.stall_limit));
        }
        if (transfer.cut == Cut::Deadline)
            return fail("operation timed out after " + std::to_string(request.timeout->count()) +
                        " milliseconds");
        return fail(error ? error->message : "unknown error");
    };

    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;
    for (int redirects = 0;; ++redirects) {
        message = new_message(uri.get(), request, allowed);
        soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, transfer.cancellable.get(),
                                &Transfer::on_finished, &transfer);
        GError* error = nullptr;
        body.reset(soup_session_send_finish(session.get(), transfer.wait(), &error));
        if (!body)
            return failed_with(error);
        transfer.arrived();
        const guint status = soup_message_get_status(message.get());
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
        if (!is_redirect(status) || !location)
            break;
        g_input_stream_close(body.get(), nullptr, nullptr);
        if (redirects == max_redirects)
            return fail("Maximum (" + std::to_string(max_redirects) + ") redirects followed");
        GUriPtr next(g_uri_parse_relative(uri.get(), location, G_URI_FLAGS_ENCODED, &error));
        if (!next)
            return failed_with(error);
        const std::string scheme = g_uri_get_scheme(next.get());
        if (https_only && g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
            return fail(std::string(https_downgrade_text));
        if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 &&
            g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
            return fail("a redirect to an address that is neither http nor https was refused");
        uri = std::move(next);
    }

    if (receiver.on_head(read_head(message.get())) == Flow::Stop)
        return Ok{};
    // A release file: pieces large enough that a fast transfer costs few calls per megabyte,
    // the buffer held only while the transfer runs.
    std::vector<std::byte> buffer(request.large_body ? 512 * 1024 : 16 * 1024);
    for (;;) {
        g_input_stream_read_async(body.get(), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT,
                                  transfer.cancellable.get(), &Transfer::on_finished, &transfer);
        GError* error = nullptr;
        const gssize count = g_input_stream_read_finish(body.get(), transfer.wait(), &error);
        if (count < 0)
            return failed_with(error);
        if (count == 0)
            return Ok{};
        transfer.arrived();
        if (receiver.on_body(std::span(buffer.data(), static_cast<std::size_t>(count))) == Flow::Stop)
            return Ok{};
    }
}

} // namespace brambledock::platform::http
