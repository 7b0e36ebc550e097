// From a downloaded package to an installed game: the signature checked against the games
// key before any byte of the archive is read, the promise checked against what was asked
// for, the archive unpacked within the promised size into a folder of its own, which then
// takes the game's place in one rename.
#pragma once

#include "games/game_failure.h"
#include "games/installed_record.h"
#include "games/package_download.h"
#include "release/package_promise.h"

#include <string_view>
#include <vector>

namespace brambledock::games {

// The signature (the offer's) over the downloaded bytes with the games key (Base64 of a
// minisign public-key text), and what it promises: the game and version of the offer. A bad
// signature removes the partial download.
GameResult<release::PackagePromise> verify_package(const GameFolders& folders, const PackageOffer& offer,
                                                   const DownloadedPackage& package,
                                                   std::string_view games_pubkey);

// Free space for what is still to download plus the installed size, on the games folder's
// file system.
GameResult<Ok> check_free_space(const GameFolders& folders, std::uint64_t still_to_download,
                                std::uint64_t installed_size);

// Unpacks the verified package and puts it in place of the game's folder (replacing an
// older version), with its record; removes the download. Nothing is left half-written.
GameResult<InstalledRecord> install_verified(const GameFolders& folders, const DownloadedPackage& package,
                                             const release::PackagePromise& promise);

// The installed files that differ from their record (changed, missing, or no longer a file).
GameResult<std::vector<std::string>> changed_files(const GameFolders& folders, std::int64_t game_id);

// Puts back the files named from a verified package into the installed game, leaving every
// other file (saved games, settings) as it is.
GameResult<Ok> repair_from(const GameFolders& folders, const DownloadedPackage& package,
                           const release::PackagePromise& promise, const std::vector<std::string>& files);

GameResult<Ok> uninstall(const GameFolders& folders, std::int64_t game_id);

// The installed program's path, checked to lie inside the game's folder once every link is
// followed.
GameResult<std::filesystem::path> launch_path(const GameFolders& folders, std::int64_t game_id);

} // namespace brambledock::games
