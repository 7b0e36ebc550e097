// The per-run invoke key that every command bridge call must carry: made at start-up and
// put in the page's bridge script, checked on every call.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace brambledock::bridge {

// 16 bytes read as four big-endian 32-bit words, each written as five Z85 digits (the
// ZeroMQ base-85 alphabet), most significant first: 20 characters.
std::string z85_encode_key(const std::array<std::byte, 16>& bytes);

// A fresh key from the system's random source.
std::string make_invoke_key();

// Compares in time that depends only on the length of `expected`, so a page cannot find
// the key a character at a time by measuring how fast it is refused.
bool invoke_key_matches(std::string_view expected, std::string_view received);

} // namespace brambledock::bridge
