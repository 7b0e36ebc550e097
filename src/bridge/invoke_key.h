// The per-run invoke key: the page proves with it that it received the bridge script of
// this run; calls without it are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::bridge {

// 20 characters of Z85 (ZeroMQ's base-85 alphabet): 16 bytes read as four big-endian
// 32-bit words, each written as 5 digits, most significant first.
std::string z85_key_from_bytes(const std::array<std::uint8_t, 16>& bytes);

// A new key from the operating system's random generator.
std::string make_invoke_key();

// Compares in time that depends only on the length of `expected`, so a page cannot find
// the key a character at a time by measuring how fast it is refused.
bool invoke_key_matches(std::string_view expected, std::string_view received);

} // namespace brambledock::bridge
