/*
 * Computes unkeyed BLAKE2b-512 with libsodium's streaming calls: the constructor starts the state,
 * add feeds it and finish closes it. The state lives in the raw bytes of m_state, which state_of
 * views as libsodium's type.
 */
#include "release/content_digest.h"

#include "release/byte_text.h"

#include <array>
#include <sodium.h>

namespace brambledock::release {

// The header states the size and alignment as plain numbers; the build stops here if libsodium's
// state needs more.
static_assert(sizeof(crypto_generichash_state) <= sizeof(ContentDigest) &&
              alignof(crypto_generichash_state) <= 64);

namespace {

crypto_generichash_state* state_of(unsigned char* storage) {
    return reinterpret_cast<crypto_generichash_state*>(storage);
}

} // namespace

ContentDigest::ContentDigest() {
    // Picks the fastest BLAKE2b for this processor (cheap once done); failing, the portable
    // one gives the same digest.
    [[maybe_unused]] const int ready = sodium_init();
    // The digest length set here must be the one finish asks for, 64 bytes.
    crypto_generichash_init(state_of(m_state), nullptr, 0, crypto_generichash_BYTES_MAX);
}

void ContentDigest::add(std::span<const std::byte> bytes) {
    crypto_generichash_update(state_of(m_state), reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
}

std::array<unsigned char, 64> ContentDigest::finish() {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    std::array<unsigned char, 64> digest{};
    crypto_generichash_final(state_of(m_state), digest.data(), digest.size());
    return digest;
}

std::string ContentDigest::finish_hex() {
    return to_hex(finish());
}

std::string content_digest_hex(std::span<const std::byte> bytes) {
    ContentDigest digest;
    digest.add(bytes);
    return digest.finish_hex();
}

// Upper-case digits are refused: to_hex writes none, so equal digests are equal texts.
bool is_content_digest_hex(std::string_view text) {
    if (text.size() != content_digest_hex_size) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace brambledock::release
