// GET requests on Windows, over WinHTTP: TLS through the system (schannel and
// its certificate store), the system's proxy settings unless the request names a proxy, the
// request's time limit for the whole transfer and a stall limit for each wait, redirects
// followed by WinHTTP, which never lets one leave https for plain http.
#include "platform/http/http_client.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <atomic>
#include <charconv>
#include <memory>
#include <stop_token>
#include <vector>
#include <winhttp.h>

namespace brambledock::platform::http {
namespace {

using Clock = std::chrono::steady_clock;

struct InternetHandle {
    HINTERNET value = nullptr;
    explicit InternetHandle(HINTERNET handle) : value(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (value)
            WinHttpCloseHandle(value);
    }
    explicit operator bool() const { return value != nullptr; }
};

// The request's handle, which a stop may close from another thread: closing it is WinHTTP's
// way to end a call that waits. Whoever takes the handle first closes it.
class RequestHandle {
public:
    explicit RequestHandle(HINTERNET handle) : m_value(handle) {}
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;
    ~RequestHandle() { close(); }
    HINTERNET get() const { return m_value.load(); }
    void close() {
        if (HINTERNET handle = m_value.exchange(nullptr))
            WinHttpCloseHandle(handle);
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::atomic<HINTERNET> m_value;
};

// WinHTTP's own error codes have their texts in winhttp.dll, not in the system's table.
std::string winhttp_message(DWORD code) {
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
            GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length && buffer) {
            std::wstring text(buffer, length);
            LocalFree(buffer);
            while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
                text.pop_back();
            return platform::narrow(text);
        }
        return "WinHTTP error " + std::to_string(code);
    }
    return platform::system_message(code);
}

std::wstring query_text(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    text.resize(size / sizeof(wchar_t));
    return text;
}

// WinHTTP's own time-out, or the socket's, which some implementations pass on (Wine's does).
bool timed_out(DWORD error) {
    return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
}

// "Name: value" lines after the status line, as WinHTTP hands over the final response's head.
HttpHeaders parse_header_lines(const std::string& raw) {
    HttpHeaders headers;
    std::size_t start = raw.find("\r\n");
    while (start != std::string::npos && start + 2 < raw.size()) {
        start += 2;
        const auto end = raw.find("\r\n", start);
        const std::string line =
            raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end;
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        auto value_start = line.find_first_not_of(" \t", colon + 1);
        auto value = value_start == std::string::npos ? std::string() : line.substr(value_start);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        headers.push_back({line.substr(0, colon), std::move(value)});
    }
    return headers;
}

ResponseHead read_head(HINTERNET request) {
    ResponseHead head;
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    head.status = static_cast<long>(status);
    head.reason = std::string(reason_phrase(head.status));
    if (head.reason.empty())
        head.reason = platform::narrow(query_text(request, WINHTTP_QUERY_STATUS_TEXT));
    const std::string length = platform::narrow(query_text(request, WINHTTP_QUERY_CONTENT_LENGTH));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
    if (!length.empty() && error == std::errc() && end == length.data() + length.size())
        head.content_length = value;
    head.headers = parse_header_lines(platform::narrow(query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF)));
    return head;
}

} // namespace

Result<Ok> http_get(const HttpRequest& request, ResponseReceiver& receiver, FailureKind& kind) {
    const auto fail = [&](const std::string& detail) -> Result<Ok> {
        return Error{"error sending request for url (" + request.url + "): " + detail};
    };
    const auto stopped = [&] {
        kind = FailureKind::Stopped;
        return fail(std::string(stopped_text));
    };
    const auto fail_last = [&] {
        const DWORD error = GetLastError();
        return request.stop.stop_requested() ? stopped() : fail(winhttp_message(error));
    };

    std::wstring url = platform::widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return fail("invalid URL");
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const std::wstring agent = platform::widen(request.user_agent);
    const std::wstring proxy = request.proxy ? platform::widen(*request.proxy) : std::wstring();
    InternetHandle session(WinHttpOpen(
        agent.c_str(), request.proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
        request.proxy ? proxy.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Systems before Windows 8.1 lack the automatic proxy type: the registry's settings then.
    if (!session && !request.proxy)
        session.value = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return fail_last();

    const auto deadline = request.timeout ? std::optional(Clock::now() + *request.timeout) : std::nullopt;
    // Each wait lasts at most the stall limit, and never past the request's time limit.
    const auto wait_limit = [&]() -> int {
        auto limit = request.stall_limit;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            limit = std::min(limit, std::max(left, std::chrono::milliseconds(1)));
        }
        return static_cast<int>(limit.count());
    };
    const auto timed_out_text = [&]() {
        if (deadline && Clock::now() >= *deadline)
            return "operation timed out after " + std::to_string(request.timeout->count()) + " milliseconds";
        kind = FailureKind::Stalled;
        return stall_text(request.stall_limit);
    };
    WinHttpSetTimeouts(session.value, wait_limit(), wait_limit(), wait_limit(), wait_limit());

    InternetHandle connection(WinHttpConnect(session.value, host.c_str(), parts.nPort, 0));
    if (!connection)
        return fail_last();
    RequestHandle handle(WinHttpOpenRequest(connection.value, L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            https ? WINHTTP_FLAG_SECURE : 0));
    if (!handle)
        return fail_last();
    const std::stop_callback stopping(request.stop, [&handle] { handle.close(); });

    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
    DWORD security = 0;
    if (request.tls.accept_invalid_certs)
        security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (request.tls.accept_invalid_hostnames)
        security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    if (https && security)
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);

    for (const auto& header : request.headers) {
        const std::wstring line = platform::widen(header.name + ": " + header.value);
        if (!WinHttpAddRequestHeaders(handle.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return fail_last();
    }

    if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(handle.get(), nullptr)) {
        const DWORD error = GetLastError();
        if (request.stop.stop_requested())
            return stopped();
        if (timed_out(error))
            return fail(timed_out_text());
        if (error == ERROR_WINHTTP_REDIRECT_FAILED && https)
            return fail(std::string(https_downgrade_text));
        return fail(winhttp_message(error));
    }

    if (request.stop.stop_requested())
        return stopped();
    if (receiver.on_head(read_head(handle.get())) == Flow::Stop)
        return Ok{};
    std::vector<std::byte> buffer(64 * 1024);
    for (;;) {
        if (deadline && Clock::now() >= *deadline)
            return fail(timed_out_text());
        const int limit = wait_limit();
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<int*>(&limit),
                         sizeof limit);
        DWORD count = 0;
        if (!WinHttpReadData(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count)) {
            const DWORD error = GetLastError();
            if (request.stop.stop_requested())
                return stopped();
            return fail(timed_out(error) ? timed_out_text() : winhttp_message(error));
        }
        if (count == 0)
            return Ok{};
        if (receiver.on_body(std::span(buffer.data(), count)) == Flow::Stop)
            return Ok{};
    }
}

} // namespace brambledock::platform::http
