// A game's next version made from its installed one and a verified patch, in a staging folder
// beside the game, then put in the game's place in one step.
#pragma once

#include "games/installed_record.h"
#include "patching/patch_failure.h"
#include "patching/patch_file.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brambledock::patching {

// What the staging folder holds once the patch is applied: the new version's files with their
// digests (for its record) and their total size.
struct StagedVersion {
    std::vector<games::InstalledFile> files;
    std::uint64_t installed_size = 0;
};

// Builds the new version into `staging` (which must not exist yet, on the game folder's file
// system): files taken from the installed copy as hard links (copies where a link cannot be
// made, or where the mode changes, since a link shares it), patched and new files decoded
// straight into mapped output files (a few files at once, on as many threads), then the links; files of the
// game's folder that neither version has (saves, settings) carried over as hard links. Every file is checked
// against the manifest. On any refusal `staging` is removed and the game's folder is as it was; installed
// files that differ from `record` are all named (InstalledDamaged), so they can be repaired.
// The new record is the caller's to write.
PatchResult<StagedVersion> apply_patch(const std::filesystem::path& game_folder,
                                       const games::InstalledRecord& record, const PatchFile& patch,
                                       const std::filesystem::path& staging);

// The staged version takes the game folder's place in one step; the old version, now under
// the staging name, is then removed (what a failure to remove leaves is the caller's to tidy).
PatchResult<Ok> switch_to_staged(const std::filesystem::path& game_folder,
                                 const std::filesystem::path& staging);

} // namespace brambledock::patching
