// Bytes written as text: lowercase hexadecimal (digests, nonces) and standard Base64 with
// padding (the lines of minisign keys and signatures, a signature file handed out whole).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brambledock::release {

std::string to_hex(std::span<const unsigned char> bytes);
std::string to_base64(std::string_view bytes);

} // namespace brambledock::release
