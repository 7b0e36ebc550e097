// The record an installed game keeps in its folder: what was installed (version, program,
// sizes) and each file's digest, so that a later check can tell which files changed.
#pragma once

#include "common/result.h"
#include "games/game_folders.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::games {

inline constexpr std::string_view record_file_name = ".brambledock-game.json";

struct InstalledFile {
    std::string path; // relative, with "/"
    std::uint64_t size = 0;
    std::string digest; // BLAKE2b-512, hexadecimal
    bool operator==(const InstalledFile&) const = default;
};

struct InstalledRecord {
    std::int64_t game_id = 0;
    std::string version;
    std::string launch;
    std::uint64_t package_size = 0;
    std::uint64_t installed_size = 0; // the bytes of the files written
    std::vector<InstalledFile> files;
    bool operator==(const InstalledRecord&) const = default;
};

Result<Ok> write_record(const std::filesystem::path& game_folder, const InstalledRecord& record);
// The folder's record; an error when it has none or one that cannot be read.
Result<InstalledRecord> read_record(const std::filesystem::path& game_folder);

// Every game with a readable record, by id.
std::vector<InstalledRecord> installed_games(const GameFolders& folders);

// The BLAKE2b-512 of a file in hexadecimal, read in pieces; nothing when it cannot be read.
std::optional<std::string> file_digest(const std::filesystem::path& file);

} // namespace brambledock::games
