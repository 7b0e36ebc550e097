// The player's settings, one JSON file in the data folder ("settings.json"), kept apart from
// the program's files so an update of the program leaves them as they are. The page reads
// and changes them through the host; a value outside its range is refused with a French text
// and nothing is changed.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

namespace brambledock::games {

struct PlayerSettings {
    std::optional<double> bandwidth_limit; // Mo/s (10^6 bytes) for all game transfers; none: no limit
    int transfers_at_once = 1;             // 1 to 3
    bool automatic_updates = true;
    std::set<std::int64_t> not_updated_automatically; // games the player keeps at their version
    // The folders the player added, beyond "<data>/games" which is always there; new games
    // install into `install_folder`, one of them (none: "<data>/games").
    std::vector<std::filesystem::path> library_folders;
    std::optional<std::filesystem::path> install_folder;

    [[nodiscard]] std::uint64_t bandwidth_bytes_per_second() const; // 0: no limit
    bool operator==(const PlayerSettings&) const = default;
};

// {"bandwidthLimit": number | null, "transfersAtOnce", "automaticUpdates",
//  "notUpdatedAutomatically": [ids], "libraryFolders": [paths], "installFolder": path | null}.
// Paths are UTF-8 text; a folder given here is only checked for form (absolute, not listed
// twice): what the disk says is checked when the player adds it (library_folders.h).
nlohmann::json settings_json(const PlayerSettings& settings);

// `change` holds some of the members above; the others keep their value in `current`.
Result<PlayerSettings> changed_settings(const PlayerSettings& current, const nlohmann::json& change);

// A missing or unreadable file gives the defaults (a damaged file must not stop the program).
PlayerSettings load_settings(const std::filesystem::path& file);
Result<Ok> save_settings(const std::filesystem::path& file, const PlayerSettings& settings);

// The settings file as the host holds it: read once, changed as a whole (refused, saved,
// then applied), shared by the commands' threads.
class SettingsFile {
public:
    using Apply = std::function<void(const PlayerSettings&)>;
    SettingsFile(std::filesystem::path file, Apply apply);

    [[nodiscard]] PlayerSettings current() const;
    Result<PlayerSettings> change(const nlohmann::json& change);

private:
    std::filesystem::path m_file;
    Apply m_apply;
    mutable std::mutex m_mutex;
    PlayerSettings m_current;
};

} // namespace brambledock::games
