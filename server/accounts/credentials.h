// Secrets of the account system: Argon2id password hashes and 256-bit session tokens, of
// which only a BLAKE2b hash is ever stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

// Throws StoreError::internal when libsodium cannot start; call once before threads start.
void initialise_crypto();

// Argon2id in libsodium's encoded form (algorithm, parameters and salt included), with
// libsodium's "interactive" cost: 2 passes over 64 MiB, one lane. That is above the OWASP
// minimum (19 MiB, 2 passes, 1 lane); the server bounds how many run at once (HashingGate).
// Verification uses the cost stored in the hash.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& encoded_hash, std::string_view password);
// Spends the time of one verification, so that an unknown address answers as slowly as a
// wrong password.
void verify_password_against_nothing(std::string_view password);

using TokenHash = std::array<std::uint8_t, 32>;

struct SessionToken {
    std::string cookie_value; // URL-safe Base64 of 32 random bytes, 43 characters
    TokenHash hash;
};

SessionToken generate_session_token();
// The hash of a cookie value, or nothing when it is not a token of ours.
std::optional<TokenHash> hash_session_cookie(std::string_view cookie_value);

// Random text for a generated password: URL-safe Base64 of `bytes` random bytes.
std::string random_text(std::size_t bytes);

} // namespace brambledock::store
