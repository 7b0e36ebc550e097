/*
 * Makes the invoke key by filling 16 bytes from the system's random source and writing them as
 * printable text.
 */
#include "app/invoke_key.h"

#include "platform/random.h"

#include <cstdint>
#include <string_view>

namespace brambledock::app {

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
        // Remainders come out lowest digit first, so the array is filled from the back: 86 becomes
        // "00011". Five digits suffice because 85^5 = 4,437,053,125 exceeds 2^32.
        for (int i = 4; i >= 0; --i) {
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

} // namespace brambledock::app
