// The file a game update travels in: how the program turns an installed version of a game
// into the next one, shared by the store's make-patch and the program that applies it.
//
//   header    32 bytes: the magic "BDPATCH\n", the format version (u32, little-endian), a
//             reserved u32 (zero), the manifest's size and the payloads' total size (u64 each)
//   manifest  one zstd frame announcing its size, of JSON of at most max_patch_manifest_bytes:
//             every file, link and removed path of the new version (compressed, since a
//             game of thousands of files takes a digest and a path for each, unchanged or not)
//   payloads  one zstd frame per file that is not taken from the installed copy, in the
//             manifest's order, each exactly the size the manifest gives it
//
// Nothing follows the payloads. Pure: the reader judges bytes it is handed.
#pragma once

#include "common/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::release {

inline constexpr std::array<char, 8> patch_magic = {'B', 'D', 'P', 'A', 'T', 'C', 'H', '\n'};
inline constexpr std::uint32_t patch_format_version = 2;
inline constexpr std::size_t patch_header_size = 32;
inline constexpr std::uint64_t max_patch_manifest_bytes = std::uint64_t{64} << 20;
// The delta's window (zstd's windowLog 31) covers the installed file and the new one
// together: a file whose two versions add up to more is sent whole.
inline constexpr std::uint64_t max_patch_window_bytes = std::uint64_t{1} << 31;
inline constexpr int patch_window_log_max = 31;

struct PatchHeader {
    std::uint64_t manifest_size = 0;
    std::uint64_t payload_size = 0;
    bool operator==(const PatchHeader&) const = default;
};

// Where a file of the new version comes from.
enum class PatchSource {
    Installed, // the installed file `from` as it is (the same path, or a renamed file)
    Delta,     // a zstd frame made with the installed file `from` as its reference prefix
    Whole,     // a zstd frame of the whole file
};

struct PatchFile {
    std::string path; // normalised, relative, with "/"
    std::uint64_t size = 0;
    bool executable = false; // "mode": "0755", else "0644"
    std::string digest;      // BLAKE2b-512 of the new contents, hexadecimal
    PatchSource source = PatchSource::Whole;
    std::string from;                 // Installed and Delta
    std::uint64_t from_size = 0;      // Delta: the installed file the delta expects
    std::string from_digest;          // Delta
    std::uint64_t payload_size = 0;   // Delta and Whole
    std::uint64_t payload_offset = 0; // from the start of the payloads; set by the reader
    bool operator==(const PatchFile&) const = default;
};

struct PatchLink {
    std::string path;
    std::string target; // relative to the link's folder, never leading out of the game's
    bool operator==(const PatchLink&) const = default;
};

struct PatchManifest {
    std::vector<PatchFile> files;
    std::vector<PatchLink> links;
    std::vector<std::string> removed; // paths of the installed version the new one no longer has
    bool operator==(const PatchManifest&) const = default;
};

std::array<std::byte, patch_header_size> encode_patch_header(const PatchHeader& header);

// The header of a patch file of `file_size` bytes, checked to announce exactly that many.
Result<PatchHeader> decode_patch_header(std::span<const std::byte> bytes, std::uint64_t file_size);

// The manifest's JSON text, and the zstd frame of such a text that the file holds.
std::string patch_manifest_json(const PatchManifest& manifest);
std::string frame_patch_manifest(std::string_view json);
// The two together: the manifest as the file holds it.
std::string encode_patch_manifest(const PatchManifest& manifest);

// The manifest from its frame (exactly one zstd frame, announcing its size), with every path,
// link, digest and size judged, each payload's offset set, and the payloads checked to add up
// to what the header announces.
Result<PatchManifest> decode_patch_manifest(std::string_view frame, const PatchHeader& header);

// Whether a link at `path` to `target` stays inside the folder it is in.
bool link_stays_inside(std::string_view path, std::string_view target);

} // namespace brambledock::release
