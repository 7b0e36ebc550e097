// URL reading on Windows, over WinHttpCrackUrl (the parser WinHTTP sends the requests with):
// an absolute http or https address, its scheme and host in lower case, a bare origin given
// the path "/".
#include "platform/http/url.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <algorithm>
#include <winhttp.h>

namespace brambledock::platform {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text) {
    const std::string copy(text);
    const auto invalid = [&](const std::string& why) -> Result<ParsedUrl> {
        return Error{"invalid URL `" + copy + "`: " + why};
    };
    if (copy.find_first_of(" \t\r\n") != std::string::npos)
        return invalid("Malformed input to a URL function");
    const std::wstring wide = platform::widen(copy);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts))
        return invalid(copy.find("://") == std::string::npos ? "No scheme part in the URL"
                                                             : "Unsupported URL scheme or malformed URL");
    ParsedUrl parsed;
    parsed.scheme = lower(platform::narrow({parts.lpszScheme, parts.dwSchemeLength}));
    // Everything after the authority is kept as written; only scheme and host are folded.
    const auto authority = copy.find("://") + 3;
    auto rest_start = copy.find_first_of("/?#", authority);
    std::string authority_text =
        copy.substr(authority, rest_start == std::string::npos ? std::string::npos : rest_start - authority);
    const auto at = authority_text.rfind('@');
    const std::string user_info = at == std::string::npos ? "" : authority_text.substr(0, at + 1);
    std::string host_and_port = lower(authority_text.substr(user_info.size()));
    // The host as written (an IPv6 literal without its brackets), the port aside.
    if (host_and_port.starts_with('[')) {
        parsed.host = host_and_port.substr(1, host_and_port.find(']') - 1);
    } else {
        parsed.host = host_and_port.substr(0, host_and_port.rfind(':'));
    }
    if (parsed.host.empty())
        return invalid("No host part in the URL");
    std::string rest = rest_start == std::string::npos ? "" : copy.substr(rest_start);
    if (rest.empty() || rest.front() != '/')
        rest = "/" + rest;
    parsed.text = parsed.scheme + "://" + user_info + host_and_port + rest;
    return parsed;
}

} // namespace brambledock::platform
