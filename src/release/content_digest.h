// The digest that names a file's contents wherever the program and the store compare files:
// BLAKE2b-512 without a key, in lower-case hexadecimal (what the installed record keeps).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brambledock::release {

inline constexpr std::size_t content_digest_hex_size = 128;

// Takes the bytes in pieces of any size; the result does not depend on how they were cut.
class ContentDigest {
public:
    ContentDigest();
    void add(std::span<const std::byte> bytes);
    // The digest of everything added; the object is spent afterwards.
    std::array<unsigned char, 64> finish();
    std::string finish_hex();

private:
    // libsodium's crypto_generichash_state (384 bytes, 64-aligned), without its header here.
    alignas(64) unsigned char m_state[384]{};
};

std::string content_digest_hex(std::span<const std::byte> bytes);

// 128 lower-case hexadecimal digits.
bool is_content_digest_hex(std::string_view text);

} // namespace brambledock::release
