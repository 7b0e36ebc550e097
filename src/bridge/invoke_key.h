// The invoke key check: the page proves with the per-run key (made at start-up, see
// app/invoke_key.h) that it received this run's bridge script.
#pragma once

#include <string_view>

namespace brambledock::bridge {

// Compares in time that depends only on the length of `expected`, so a page cannot find
// the key a character at a time by measuring how fast it is refused.
bool invoke_key_matches(std::string_view expected, std::string_view received);

} // namespace brambledock::bridge
