// minisign public keys and signatures, and their verification over libsodium.
//
// Public key text:  "untrusted comment: ..." \n  Base64(PublicKeyRecord) \n
// Signature text:   "untrusted comment: ..." \n  Base64(SignatureRecord) \n
//                   "trusted comment: <comment>" \n  Base64(global signature) \n
// The global signature is made over the record's signature bytes followed by the trusted
// comment, so the comment cannot be changed without the key.
#pragma once

#include "common/result.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brambledock::release::minisign {

inline constexpr std::size_t algorithm_size = 2;
inline constexpr std::size_t key_id_size = 8;
inline constexpr std::size_t public_key_size = 32; // Ed25519
inline constexpr std::size_t signature_size = 64;  // Ed25519
inline constexpr std::size_t prehash_size = 64;    // BLAKE2b-512

using Algorithm = std::array<unsigned char, algorithm_size>;
inline constexpr Algorithm ed25519_algorithm = {'E', 'd'};           // signs the file itself
inline constexpr Algorithm ed25519_prehashed_algorithm = {'E', 'D'}; // signs the file's BLAKE2b-512

struct PublicKeyRecord {
    Algorithm algorithm;
    std::array<unsigned char, key_id_size> key_id;
    std::array<unsigned char, public_key_size> public_key;
};
static_assert(sizeof(PublicKeyRecord) == 42);

struct SignatureRecord {
    Algorithm algorithm;
    std::array<unsigned char, key_id_size> key_id;
    std::array<unsigned char, signature_size> signature;
};
static_assert(sizeof(SignatureRecord) == 74);

struct PublicKey {
    PublicKeyRecord record;
};

struct Signature {
    SignatureRecord record;
    std::string trusted_comment;
    std::array<unsigned char, signature_size> global_signature;

    bool is_prehashed() const { return record.algorithm == ed25519_prehashed_algorithm; }
};

// Each way verification can fail; texts for people come from failure_text().
enum class Failure {
    InvalidEncoding,
    UnexpectedAlgorithm,
    UnsupportedAlgorithm,
    UnexpectedKeyId,
    InvalidSignature,
};

std::string_view failure_text(Failure failure);

Result<PublicKey, Failure> parse_public_key(std::string_view text);
Result<Signature, Failure> parse_signature(std::string_view text);

// Why a text is not a signature: the Failure the updater reports, and in `detail` the line
// at fault in words for whoever made the file (the store names it when refusing a release).
struct SignatureFormatError {
    Failure failure;
    std::string detail;
};

// parse_signature() with the line at fault named.
Result<Signature, SignatureFormatError> read_signature(std::string_view text);

// What the signature covers: the file itself ("Ed") or its BLAKE2b-512 digest ("ED").
struct SignedMessage {
    std::span<const unsigned char> bytes;
};

// The visible sequence: key id, the signature over the message, the global signature over
// signature and trusted comment, each checked by libsodium's crypto_sign_verify_detached.
// `message` must match the signature's algorithm: the whole file for "Ed", its digest for "ED".
Result<Ok, Failure> verify(const PublicKey& key, const Signature& signature, SignedMessage message);

} // namespace brambledock::release::minisign
