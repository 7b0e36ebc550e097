/*
 * Walks the installed copy and brings into the staged one the files that neither the record nor
 * the staged copy accounts for, leaving the installed side in place.
 */
#include "games/own_files.h"

#include "common/utf8_path.h"

#include <set>
#include <string>

namespace brambledock::games {

Result<Ok> carry_over_own_files(const std::filesystem::path& installed, const std::filesystem::path& staged,
                                const std::optional<InstalledRecord>& record) {
    namespace fs = std::filesystem;
    // The old record counts as listed, so it never travels as a player's file. A file the record
    // lists but the new version dropped stays behind too.
    std::set<std::string> listed{std::string(record_file_name)};
    if (record) {
        for (const auto& file : record->files) {
            listed.insert(file.path);
        }
    }
    std::error_code error;
    fs::recursive_directory_iterator walk(installed, error);
    if (error) {
        return Ok{}; // nothing installed there: nothing to carry over
    }
    for (const auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) {
            return Error("cannot read " + utf8_text(installed));
        }
        if (!walk->is_regular_file(error) || walk->is_symlink(error)) {
            continue;
        }
        const auto relative = walk->path().lexically_relative(installed);
        const auto name = generic_utf8(relative);
        const auto into = staged / relative;
        // symlink_status does not follow links, so even a dangling link in the staged copy counts
        // as taken and is not replaced.
        if (listed.contains(name) || fs::exists(fs::symlink_status(into, error))) {
            continue;
        }
        fs::create_directories(into.parent_path(), error);
        if (!error) {
            fs::create_hard_link(walk->path(), into, error);
        }
        // A hard link cannot cross volumes and some file systems have none, so a real copy is
        // tried before giving up.
        if (error) {
            error.clear();
            fs::copy_file(walk->path(), into, error);
        }
        if (error) {
            return Error("cannot carry " + name + " over to the new copy");
        }
    }
    return Ok{};
}

} // namespace brambledock::games
