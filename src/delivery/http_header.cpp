#include "delivery/http_header.h"

#include "common/case_insensitive.h"

#include <algorithm>
#include <cctype>

namespace brambledock::delivery {
namespace {

bool is_token_char(unsigned char c) {
    static constexpr std::string_view separators_allowed = "!#$%&'*+-.^_`|~";
    return std::isalnum(c) || separators_allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_value_byte(unsigned char c) {
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

} // namespace

Result<Ok> validate_headers(const HttpHeaders& headers) {
    for (const auto& header : headers) {
        if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), [](char c) {
                return is_token_char(static_cast<unsigned char>(c));
            }))
            return Error{std::string(invalid_header_name_text)};
        if (!std::all_of(header.value.begin(), header.value.end(),
                         [](char c) { return is_value_byte(static_cast<unsigned char>(c)); }))
            return Error{std::string(invalid_header_value_text)};
    }
    return Ok{};
}

HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept) {
    const bool has_accept = std::any_of(headers.begin(), headers.end(), [](const HttpHeader& header) {
        return equals_ignoring_case(header.name, "accept");
    });
    if (!has_accept)
        headers.push_back({"Accept", std::string(accept)});
    return headers;
}

} // namespace brambledock::delivery
