// Whole numbers written in plain decimal digits, as headers, signed comments and page messages
// write them.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace brambledock {

// The number `text` writes in decimal digits alone (no sign, blank or other character), or
// nothing when it is empty, holds anything else or does not fit in T.
template <std::unsigned_integral T> std::optional<T> read_decimal(std::string_view text) {
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace brambledock
