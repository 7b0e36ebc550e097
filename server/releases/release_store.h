// Published releases of the desktop program: the rows in the database and the files in
// the release folder beside it, stored under their BLAKE2b digest.
#pragma once

#include "common/result.h"
#include "server/core/json_body.h"
#include "server/storage/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

inline constexpr std::string_view default_platform = "linux-x86_64";
inline constexpr std::size_t max_signature_file_bytes = 4096;

// `configured` when given, else "<database>.releases" beside a SQLite file (created on first
// publish). A PostgreSQL database has no file to sit beside: without `configured`, throws
// StoreError::internal asking for --releases.
std::filesystem::path release_folder_for(const std::filesystem::path& database,
                                         const std::filesystem::path& configured = {});

struct ReleaseToPublish {
    std::string version;
    std::string notes;
    std::string pub_date; // RFC 3339
    std::string platform = std::string(default_platform);
    std::filesystem::path file;
    std::string signature_text; // the .minisig file's content
};

struct PublishedRelease {
    std::int64_t id = 0;
    std::string version; // normalised
    std::string file_name;
    std::uint64_t file_size = 0;
};

// Checks everything first (semantic version, RFC 3339 date, a minisign signature made for
// this version, a readable non-empty file) and writes nothing when one fails; the error is
// an English text for the operator. Publishing a version and platform again replaces it.
Result<PublishedRelease> publish_release(Database& database, const std::filesystem::path& release_folder,
                                         const ReleaseToPublish& release, std::int64_t now);

// The manifest of the newest version (semantic precedence; the later publication of equal
// ones), its platform urls under `base_url`; nothing when no release was published.
std::optional<Json> latest_manifest(Database& database, std::string_view base_url);

// The name a file is served under: its own, with anything but letters, digits, ".", "-"
// and "_" replaced, so the url needs no escaping.
std::string served_file_name(const std::filesystem::path& file);

// Copies the file into the folder under its BLAKE2b-256 digest (hexadecimal): written to a
// temporary name first and renamed, so a crash never leaves a half file under a digest name.
struct StoredCopy {
    std::string digest;
    std::uint64_t size = 0;
};
Result<StoredCopy> store_file_copy(const std::filesystem::path& source, const std::filesystem::path& folder);

// A platform name a release or a game package may be published for: lower-case letters,
// digits, '_' and '-', at most 64 of them ("linux-x86_64").
bool valid_platform(std::string_view platform);

// The path under which the manifest serves a release file.
std::string release_file_path(std::int64_t id, std::string_view file_name);

struct ReleaseFile {
    std::filesystem::path path;
    std::string file_name;
    std::uint64_t size = 0;
};
std::optional<ReleaseFile> find_release_file(Database& database, const std::filesystem::path& release_folder,
                                             std::int64_t id, std::string_view file_name);

} // namespace brambledock::store
