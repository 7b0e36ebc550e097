// Verification of a downloaded release file against the updater's public key, the signature
// from the manifest and the version the endpoint announced.
#pragma once

#include "common/result.h"
#include "release/signed_version.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brambledock::delivery {

// The bytes that passed verification, named by their BLAKE2b-512 digest, so whoever installs
// them can prove that what is installed is exactly what was verified.
struct VerifiedFile {
    std::array<unsigned char, 64> digest{};
    std::uint64_t size = 0;
};

struct ReleaseSignature {
    std::string_view pubkey;    // the settings' Base64 of a minisign public-key text
    std::string_view signature; // the manifest's Base64 of a minisign signature text
    std::string_view announced_version;
    release::RequireSignedVersion require_signed_version = release::RequireSignedVersion::Yes;
};

// A prehashed ("ED") signature is checked against the BLAKE2b-512 digest of the file, read
// piece by piece through one small buffer whatever its size. A legacy ("Ed") signature covers
// the whole file: libsodium checks it over the file mapped read-only (no copy in memory), and
// the digest is taken over the same mapping. `file` must be one nobody else can write (the
// updater's private directory), as a mapped file is read as it is at each moment.
Result<VerifiedFile> verify_release_file(const std::filesystem::path& file,
                                         const ReleaseSignature& signature);

// The Base64 text of a setting, decoded and checked to be UTF-8.
Result<std::string> decode_minisign_setting(std::string_view base64);

// What digest_file() does with each piece it reads besides hashing it (an installation
// writes them to the new program); an error stops the reading.
using FilePieceSink = std::function<Result<Ok>(std::span<const std::byte>)>;

// BLAKE2b-512 over a file, read in pieces, each also handed to `sink` when one is given.
Result<VerifiedFile> digest_file(const std::filesystem::path& file, const FilePieceSink& sink = nullptr);

} // namespace brambledock::delivery
