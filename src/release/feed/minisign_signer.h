// Signing with a minisign secret key, for the store's online timestamp key: a key file made by
// `minisign -G -W` (without password: the store signs unattended), signatures as `minisign -S`
// writes them (prehashed "ED"), so the real tool verifies them.
//
// Secret key text: "untrusted comment: ..." \n Base64(158 bytes) \n
//   "Ed" | kdf "\0\0" (no password) | "B2" | salt 32 | opslimit 8 | memlimit 8
//   | key id 8 | Ed25519 secret key 64 | checksum 32 (BLAKE2b-256 of "Ed", key id, key)
#pragma once

#include "common/result.h"
#include "release/minisign.h"

#include <array>
#include <string>
#include <string_view>

namespace brambledock::release::minisign {

struct SecretKey {
    std::array<unsigned char, key_id_size> key_id{};
    std::array<unsigned char, 64> secret_key{}; // libsodium's: seed then public key
};

// Refuses a password-protected key with a text that says so.
Result<SecretKey> parse_secret_key(std::string_view text);

// The four-line signature text of `message`, with `trusted_comment` (one line).
std::string sign(const SecretKey& key, std::string_view message, std::string_view trusted_comment);

// The two-line public-key text of `key`, as `minisign -G` writes it beside the secret key.
std::string public_key_text(const SecretKey& key);

} // namespace brambledock::release::minisign
