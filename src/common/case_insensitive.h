// Case-insensitive comparison of protocol words: header names, file extensions and the like.
#pragma once

#include <string_view>

namespace brambledock {

bool equals_ignoring_case(std::string_view a, std::string_view b);

} // namespace brambledock
