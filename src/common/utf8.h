// UTF-8 validation for bytes that arrive from outside.
#pragma once

#include <string_view>

namespace brambledock {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is a
// character like any other here; readers that must refuse it check for it themselves.
bool is_valid_utf8(std::string_view bytes);

} // namespace brambledock
