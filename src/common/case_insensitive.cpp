/*
 * Compares two texts byte by byte after lowering each; different lengths are never equal.
 */
#include "common/case_insensitive.h"

#include <algorithm>
#include <cctype>

namespace brambledock {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // may be.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace brambledock
