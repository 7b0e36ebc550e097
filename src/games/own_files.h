// The files a game wrote into its own folder (saves, settings): those of the installed copy
// that its record does not list. A new copy of the game takes them along, so that installing
// a package over an installed version keeps the player's files.
#pragma once

#include "common/result.h"
#include "games/installed_record.h"

#include <filesystem>
#include <optional>

namespace brambledock::games {

// Links (or copies, where a link cannot be made) into `staged` every regular file of
// `installed` that `record` does not list and that `staged` does not already hold; without a
// record, every file that `staged` does not hold. Links in the game's folder are not followed.
// Fails with the path that could not be carried over; `installed` is never changed.
Result<Ok> carry_over_own_files(const std::filesystem::path& installed, const std::filesystem::path& staged,
                                const std::optional<InstalledRecord>& record);

} // namespace brambledock::games
