/*
 * Makes and checks the two kinds of secret through libsodium: passwords go through slow Argon2id,
 * session tokens through a single fast BLAKE2b, which suffices because their input is already 256
 * random bits. A new token leaves as Base64 text for the cookie and as a hash for the database; a
 * returning cookie is decoded to the same bytes and hashed the same way, so the two hashes can be
 * compared.
 */
#include "server/accounts/credentials.h"

#include "server/core/store_error.h"

#include <mutex>
#include <sodium.h>
#include <vector>

namespace brambledock::store {

namespace {

constexpr std::size_t token_bytes = 32;

std::string to_base64url(const unsigned char* bytes, std::size_t size) {
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length counts the terminating NUL: 32 bytes give 44 here, and 43 characters
    // remain after the resize.
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, variant);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

TokenHash hash_token_bytes(const unsigned char* bytes, std::size_t size) {
    TokenHash hash{};
    if (crypto_generichash(hash.data(), hash.size(), bytes, size, nullptr, 0) != 0) {
        throw StoreError::internal("BLAKE2b failed");
    }
    return hash;
}

} // namespace

void initialise_crypto() {
    if (sodium_init() < 0) {
        throw StoreError::internal("libsodium cannot start");
    }
}

std::string hash_password(std::string_view password) {
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StoreError::internal("password hashing ran out of memory");
    }
    return encoded;
}

bool verify_password(const std::string& encoded_hash, std::string_view password) {
    return crypto_pwhash_str_verify(encoded_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_password_against_nothing(std::string_view password) {
    // The decoy is made by the first caller while concurrent ones wait; if hashing throws, the
    // flag stays unset and the next call tries again.
    static std::once_flag made;
    static std::string decoy;
    std::call_once(made, [] { decoy = hash_password(random_text(16)); });
    (void)verify_password(decoy, password);
}

SessionToken generate_session_token() {
    unsigned char bytes[token_bytes];
    randombytes_buf(bytes, sizeof bytes);
    // The hash covers the raw bytes, not the cookie text, so hash_session_cookie must decode
    // before hashing.
    SessionToken token{to_base64url(bytes, sizeof bytes), hash_token_bytes(bytes, sizeof bytes)};
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

std::optional<TokenHash> hash_session_cookie(std::string_view cookie_value) {
    unsigned char bytes[token_bytes];
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding stops quietly at a foreign character, hence the check that `end` reached the end of
    // the text; a shorter token fails on `length`.
    if (sodium_base642bin(bytes, sizeof bytes, cookie_value.data(), cookie_value.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != cookie_value.data() + cookie_value.size() || length != token_bytes) {
        return std::nullopt;
    }
    auto hash = hash_token_bytes(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hash;
}

std::string random_text(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    auto text = to_base64url(buffer.data(), buffer.size());
    sodium_memzero(buffer.data(), buffer.size());
    return text;
}

} // namespace brambledock::store
