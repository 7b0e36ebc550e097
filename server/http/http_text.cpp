#include "server/http/http_text.h"

#include "common/percent_decode.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>

namespace brambledock::store {

namespace {

// A query string's text: "+" is a blank there (HTML forms write blanks so), "%2B" a "+".
std::string decode_query_text(std::string_view text) {
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), '+', ' ');
    return percent_decode(blanks);
}

std::string cookie_attributes(std::int64_t max_age_seconds, Transport transport) {
    std::string attributes =
        "; Path=/; Max-Age=" + std::to_string(max_age_seconds) + "; HttpOnly; SameSite=None";
    if (transport == Transport::Tls) {
        attributes += "; Secure";
    }
    return attributes;
}

} // namespace

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> cookie_values(std::string_view cookie_header, std::string_view name) {
    std::vector<std::string_view> values;
    while (!cookie_header.empty()) {
        const auto end = cookie_header.find(';');
        const auto pair = trim_blanks(cookie_header.substr(0, end));
        if (const auto equals = pair.find('=');
            equals != std::string_view::npos && trim_blanks(pair.substr(0, equals)) == name) {
            auto value = trim_blanks(pair.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            values.push_back(value);
        }
        if (end == std::string_view::npos) {
            break;
        }
        cookie_header.remove_prefix(end + 1);
    }
    return values;
}

std::string session_cookie(std::string_view value, std::int64_t max_age_seconds, Transport transport) {
    return std::string(session_cookie_name) + "=" + std::string(value) +
           cookie_attributes(max_age_seconds, transport);
}

std::string cleared_session_cookie(Transport transport) {
    return std::string(session_cookie_name) + "=" + cookie_attributes(0, transport);
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
    const auto question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    auto query = target.substr(question + 1);
    if (const auto hash = query.find('#'); hash != std::string_view::npos) {
        query = query.substr(0, hash);
    }
    while (true) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        const auto equals = pair.find('=');
        if (decode_query_text(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : decode_query_text(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(end + 1);
    }
}

std::optional<std::int64_t> parse_id(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id <= 0 || text.front() == '0') {
        return std::nullopt;
    }
    return id;
}

std::string client_key(std::string_view address) {
    if (address.find(':') == std::string_view::npos) {
        return std::string(address);
    }
    in6_addr bytes{};
    const std::string text(address);
    if (::inet_pton(AF_INET6, text.c_str(), &bytes) != 1) {
        return text;
    }
    for (std::size_t i = 8; i < 16; ++i) {
        bytes.s6_addr[i] = 0;
    }
    char network[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &bytes, network, sizeof network);
    return std::string(network) + "/64";
}

} // namespace brambledock::store
