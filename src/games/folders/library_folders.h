// The library folders: where installed games live. The first is always "<data folder>/games"
// (its games lie directly in it); a folder the player adds (another disk) keeps its games in
// its own "games" subfolder, so that the player's other files there are never touched and the
// host finds its games again by looking there at start.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <vector>

namespace brambledock::games {

// Where the games of a folder the player added lie.
std::filesystem::path games_root_of_added(const std::filesystem::path& folder);

// The folder in normal form, without a trailing separator ("/a/b/." and "/a/b/" are "/a/b").
std::filesystem::path normal_folder(const std::filesystem::path& folder);

// True when `inner` is `outer` or lies inside it, both taken as absolute and normal.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Checks a folder the player wants to add, against the folders there are already (the
// default "<data>/games" among them): absolute, an existing folder one can write into, and
// neither inside one of the others nor holding one. French refusals; the answer is the folder
// in normal form.
Result<std::filesystem::path> check_added_folder(const std::filesystem::path& folder,
                                                 const std::vector<std::filesystem::path>& existing);

} // namespace brambledock::games
