/*
 * Fills in the variables of an update address and reads the result as an absolute URL, so an
 * address that a substituted value has broken comes back as an error. Values go in exactly as
 * given, which is why the version has to be encoded beforehand.
 */
#include "update/check/endpoint.h"

#include "update/delivery_names.h"

#include <utility>

namespace brambledock::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value that itself contains the searched
    // text is not expanded again and the loop ends.
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

} // namespace

std::string encode_version_for_url(std::string_view version) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : version) {
        const auto byte = static_cast<unsigned char>(c);
        // A percent sign passes through, so encoding twice changes nothing more: 1.0.0+7 becomes
        // 1.0.0%2B7 both times.
        if (byte <= 0x1F || byte >= 0x7F || c == '+') {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string substitute_endpoint_variables(std::string_view url, const EndpointVariables& variables) {
    std::string text(url);
    const std::pair<std::string_view, const std::string*> names[] = {
        {"current_version", &variables.current_version},
        {"target", &variables.target},
        {"arch", &variables.arch},
        {"bundle_type", &variables.bundle_type},
    };
    for (const auto& [name, value] : names)
        replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    for (const auto& [name, value] : names)
        replace_all(text, "{{" + std::string(name) + "}}", *value);
    return text;
}

Result<std::string> resolve_endpoint(std::string_view url, const EndpointVariables& variables) {
    auto parsed = parse_absolute_url(substitute_endpoint_variables(url, variables));
    if (!parsed)
        return Error{parsed.error()};
    return parsed->text;
}

} // namespace brambledock::update
