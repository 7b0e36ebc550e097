#include "platform/http_client.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace brambledock::update {
namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl's global set-up is not safe to race with other threads starting transfers.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* easy = nullptr;
    ResponseReceiver* receiver = nullptr;
    std::string server_reason; // from the last status line, for codes without a standard phrase
    bool head_delivered = false;
    bool stopped = false;
    // Stall watch: the last moment anything arrived, header or body.
    std::chrono::milliseconds stall_limit{};
    Clock::time_point last_arrival = Clock::now();
    bool stalled = false;

    // The head is known once the body starts or the transfer ends; by then any redirect
    // responses have been passed over and libcurl describes the final one.
    Flow deliver_head() {
        head_delivered = true;
        ResponseHead head;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.content_length = static_cast<std::uint64_t>(length);
        head.reason = std::string(reason_phrase(head.status));
        if (head.reason.empty())
            head.reason = server_reason;
        return receiver->on_head(head);
    }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_arrival = Clock::now();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the phrase follows the second blank.
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        auto reason = second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
            reason.remove_suffix(1);
        transfer.server_reason = std::string(reason);
    }
    return size * count;
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_arrival = Clock::now();
    const auto length = size * count;
    if (!transfer.head_delivered && transfer.deliver_head() == Flow::Stop) {
        transfer.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (length == 0)
        return 0;
    if (transfer.receiver->on_body({reinterpret_cast<const std::byte*>(data), length}) == Flow::Stop) {
        transfer.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Called by libcurl about once a second while the transfer runs, connection included; any
// byte that arrived has reset the watch in the callbacks above.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (Clock::now() - transfer.last_arrival < transfer.stall_limit)
        return 0;
    transfer.stalled = true;
    return 1; // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

bool is_https(std::string_view url) {
    return url.size() >= 8 && url.substr(0, 8) == "https://";
}

} // namespace

Result<Ok> http_get(const HttpRequest& request, ResponseReceiver& receiver) {
    ensure_curl_initialised();
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        return Error{"cannot start an HTTP request: libcurl could not be initialised"};

    HeaderList headers(nullptr, &curl_slist_free_all);
    for (const auto& header : request.headers) {
        // "Name;" is libcurl's way of sending a header with an empty value ("Name:" removes it).
        const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        auto* extended = curl_slist_append(headers.get(), line.c_str());
        if (!extended)
            return Error{"cannot start an HTTP request: out of memory"};
        headers.release();
        headers.reset(extended);
    }

    Transfer transfer;
    transfer.easy = easy.get();
    transfer.receiver = &receiver;
    transfer.stall_limit = request.stall_limit;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect may not take the request (or its headers) to plain http.
    const bool https_only = is_https(request.url);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L); // requests run on worker threads
    // For a release file, a large receive buffer (libcurl's largest): a fast transfer then
    // costs far fewer calls, writes and progress events per megabyte, for half a megabyte held
    // while it runs. A manifest of a few kilobytes keeps libcurl's own 16 KiB.
    if (request.large_body)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_piece);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (request.timeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    if (request.proxy)
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy->c_str());
    if (request.tls.accept_invalid_certs)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    if (request.tls.accept_invalid_hostnames)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);

    const CURLcode code = curl_easy_perform(handle);
    if (transfer.stopped)
        return Ok{};
    if (code != CURLE_OK) {
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        if (transfer.stalled)
            detail = stall_text(request.stall_limit);
        else if (code == CURLE_UNSUPPORTED_PROTOCOL && https_only)
            detail = std::string(https_downgrade_text);
        return Error{"error sending request for url (" + request.url + "): " + detail};
    }
    if (!transfer.head_delivered)
        transfer.deliver_head(); // a response without a body
    return Ok{};
}

} // namespace brambledock::update
