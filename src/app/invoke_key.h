// The per-run invoke key that every command bridge call must carry.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace brambledock::app {

// 16 bytes read as four big-endian 32-bit words, each written as five Z85 digits (the
// ZeroMQ base-85 alphabet), most significant first: 20 characters.
std::string z85_encode_key(const std::array<std::byte, 16>& bytes);

// A fresh key from the system's random source.
std::string make_invoke_key();

} // namespace brambledock::app
