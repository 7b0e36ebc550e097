/*
 * Reduces a Range header to one stretch of a file of `size` bytes, or to the whole file, or to a
 * refusal. Syntax is judged before size, so a malformed range gives the whole file even when the
 * file is empty. Both forms, "first-last" and "-N", end as a first byte and a length.
 */
#include "server/http/files/byte_range.h"

#include "common/decimal.h"
#include "server/http/http_text.h"

#include <algorithm>
#include <optional>

namespace brambledock::store {

RangeChoice choose_range(std::string_view range, std::string_view if_range, std::string_view etag,
                         std::uint64_t size) {
    constexpr RangeChoice whole{};
    constexpr RangeChoice unsatisfiable{RangeChoice::Kind::Unsatisfiable, {}};
    range = trim_blanks(range);
    if (range.empty()) {
        return whole;
    }
    // If-Range compares strongly: only the very ETag we send names these bytes.
    if (!trim_blanks(if_range).empty() && trim_blanks(if_range) != etag) {
        return whole;
    }
    constexpr std::string_view unit = "bytes=";
    if (!range.starts_with(unit)) {
        return whole;
    }
    range = trim_blanks(range.substr(unit.size()));
    const auto dash = range.find('-');
    if (range.find(',') != std::string_view::npos || dash == std::string_view::npos) {
        return whole;
    }
    const auto first_text = trim_blanks(range.substr(0, dash));
    const auto last_text = trim_blanks(range.substr(dash + 1));
    if (first_text.empty()) { // "-N": the last N bytes
        const auto suffix = read_decimal<std::uint64_t>(last_text);
        if (!suffix) {
            return whole;
        }
        if (*suffix == 0 || size == 0) {
            return unsatisfiable;
        }
        // Cutting the suffix to the size keeps the subtraction below from wrapping: "-300" of 100
        // bytes gives first 0, length 100.
        const auto length = std::min(*suffix, size);
        return {RangeChoice::Kind::Partial, {size - length, length}};
    }
    const auto first = read_decimal<std::uint64_t>(first_text);
    if (!first) {
        return whole;
    }
    // An empty file has no last byte and size - 1 would wrap; the 0 is not used, since any first
    // is then past the end.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = read_decimal<std::uint64_t>(last_text);
        if (!given || *given < *first) {
            return whole;
        }
        last = std::min(*given, last);
    }
    // Must precede the subtraction: first 200 in 100 bytes would compute 99 - 200 + 1 and wrap.
    if (*first >= size) {
        return unsatisfiable;
    }
    // Both ends are inclusive, hence the + 1: "10-19" is 10 bytes.
    return {RangeChoice::Kind::Partial, {*first, last - *first + 1}};
}

} // namespace brambledock::store
