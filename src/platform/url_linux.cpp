/*
 * Parses an absolute URL with libcurl and returns its rebuilt text, scheme and host. A failure at
 * any required part becomes an Error quoting the input.
 */
#include "platform/url.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace brambledock::update {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl_free)>;

// libcurl allocates the text, and `owned` frees it with curl_free on both returns.
Result<std::string> get_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    const auto code = curl_url_get(url, part, &raw, 0);
    CurlText owned(raw, &curl_free);
    if (code != CURLUE_OK)
        return Error{std::string(curl_url_strerror(code))};
    return std::string(raw);
}

// Changes ASCII letters only, independent of the locale.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text) {
    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url)
        return Error{"out of memory while parsing a URL"};
    const std::string copy(text);
    // With flags 0 libcurl guesses no scheme, so "example/path" is refused.
    if (const auto code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0); code != CURLUE_OK)
        return Error{"invalid URL `" + copy + "`: " + curl_url_strerror(code)};
    auto normalised = get_part(url.get(), CURLUPART_URL);
    auto scheme = get_part(url.get(), CURLUPART_SCHEME);
    if (!normalised || !scheme)
        return Error{"invalid URL `" + copy + "`: " + (normalised ? scheme.error() : normalised.error())};
    auto host = get_part(url.get(), CURLUPART_HOST);
    ParsedUrl parsed{normalised.value(), lower(scheme.value()), host ? lower(host.value()) : std::string()};
    // "[::1]" has 5 characters, so substr(1, 3) leaves "::1".
    if (parsed.host.size() >= 2 && parsed.host.front() == '[' && parsed.host.back() == ']')
        parsed.host = parsed.host.substr(1, parsed.host.size() - 2);
    return parsed;
}

} // namespace brambledock::update
