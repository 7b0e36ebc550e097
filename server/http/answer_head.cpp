/*
 * Writes the status line and header fields of an HTTP answer into a string the caller supplies.
 * The caller's headers go first, then the fields derived from the arguments, then the blank line
 * that ends the head. After a false return the string may hold a partial head, which must not be
 * sent.
 */
#include "server/http/answer_head.h"

#include "common/case_insensitive.h"

#include <array>
#include <boost/beast/http/status.hpp>
#include <charconv>

namespace brambledock::store {

namespace {

// write_answer_head derives these fields itself, so accepting one from the caller could give it
// twice. Case is ignored: "content-length" counts too.
bool is_layer_field(std::string_view name) {
    constexpr std::array<std::string_view, 4> fields = {"Connection", "Content-Length", "Content-Type",
                                                        "Transfer-Encoding"};
    for (const auto field : fields) {
        if (equals_ignoring_case(name, field)) {
            return true;
        }
    }
    return false;
}

void add_field(std::string& head, std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
}

} // namespace

bool write_answer_head(std::string& head, unsigned version, int status,
                       const std::vector<HeaderField>& headers, std::string_view content_type,
                       bool keep_alive, std::uint64_t content_length) {
    // Keeps the digit arithmetic below to single digits: three for the status, two for the
    // version.
    if (status < 100 || status > 999 || version > 99) {
        return false;
    }
    head.clear();
    head.append("HTTP/");
    // The version is major times ten plus minor: 11 gives "1.1".
    head.push_back(static_cast<char>('0' + version / 10));
    head.push_back('.');
    head.push_back(static_cast<char>('0' + version % 10));
    head.push_back(' ');
    head.push_back(static_cast<char>('0' + status / 100));
    // For 404, 404 / 10 is 40 and 40 % 10 gives the middle digit 0.
    head.push_back(static_cast<char>('0' + status / 10 % 10));
    head.push_back(static_cast<char>('0' + status % 10));
    head.push_back(' ');
    head.append(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
    head.append("\r\n");
    for (const auto& field : headers) {
        if (is_layer_field(field.name)) {
            return false;
        }
        add_field(head, field.name, field.value);
    }
    if (!content_type.empty()) {
        add_field(head, "Content-Type", content_type);
    }
    // HTTP/1.1 keeps a connection unless told; HTTP/1.0 closes it unless told.
    if (version >= 11 && !keep_alive) {
        add_field(head, "Connection", "close");
    } else if (version < 11 && keep_alive) {
        add_field(head, "Connection", "keep-alive");
    }
    // The largest 64-bit length has 20 digits, so to_chars cannot run out of room in 24.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), content_length).ptr;
    add_field(head, "Content-Length",
              std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    head.append("\r\n");
    return true;
}

} // namespace brambledock::store
