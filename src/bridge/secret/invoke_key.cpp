/*
 * Makes and checks the 20-character key: random bytes pass through the Z85 encoder, and the
 * comparison gathers differences instead of stopping at the first.
 */
#include "bridge/secret/invoke_key.h"

#include "platform/os/random.h"

#include <cstdint>

namespace brambledock::bridge {

namespace {
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode_key(const std::array<std::byte, 16>& bytes) {
    std::string key;
    key.reserve(20);
    for (std::size_t word_start = 0; word_start < bytes.size(); word_start += 4) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word = (word << 8) | std::to_integer<std::uint32_t>(bytes[word_start + i]);
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            // The remainder gives the least significant digit first, so digits fill from the back:
            // word 85 becomes "00010".
            digits[i] = z85_alphabet[word % 85];
            word /= 85;
        }
        key.append(digits, 5);
    }
    return key;
}

std::string make_invoke_key() {
    std::array<std::byte, 16> bytes{};
    platform::fill_random(bytes);
    return z85_encode_key(bytes);
}

bool invoke_key_matches(std::string_view expected, std::string_view received) {
    // The loop never looks beyond `expected`, so only this flag refuses a longer text that starts
    // with the whole key.
    unsigned difference = expected.size() == received.size() ? 0U : 1U;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char other = i < received.size() ? static_cast<unsigned char>(received[i]) : 0U;
        difference |= static_cast<unsigned char>(expected[i]) ^ other;
    }
    return difference == 0;
}

} // namespace brambledock::bridge
