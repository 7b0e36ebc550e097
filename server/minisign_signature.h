// The minisign signature file (.minisig) as a release is published with: read strictly so
// that publishing refuses anything the desktop program could not verify.
//
//   untrusted comment: <text>
//   <Base64 of: algorithm (2) | key id (8) | Ed25519 signature (64)>
//   trusted comment: <text, tab-separated fields such as version:1.2.3>
//   <Base64 of: global signature (64)>
#pragma once

#include "common/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

inline constexpr std::size_t kMinisignAlgorithmSize = 2;
inline constexpr std::size_t kMinisignKeyIdSize = 8;
inline constexpr std::size_t kMinisignSignatureSize = 64;

struct MinisignSignatureRecord {
    std::array<std::uint8_t, kMinisignAlgorithmSize> algorithm;
    std::array<std::uint8_t, kMinisignKeyIdSize> key_id;
    std::array<std::uint8_t, kMinisignSignatureSize> signature;
};
static_assert(sizeof(MinisignSignatureRecord) == 74);

struct MinisignSignature {
    MinisignSignatureRecord record{};
    std::string trusted_comment;
    std::array<std::uint8_t, kMinisignSignatureSize> global_signature{};
};

Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The version a signature was made for: the text after "version:" in the first
// tab-separated field of the trusted comment that starts with it, if any.
std::optional<std::string> signed_version(const MinisignSignature& signature);

} // namespace brambledock::store
