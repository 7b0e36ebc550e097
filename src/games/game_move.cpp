/*
 * Moves an installed game between two library roots in steps that can be completed or undone after
 * a stop partway. move_game() notes the move in a record file, copies into the destination's
 * .partial folder, checks the copy and renames it into place, and only then clears away the old
 * game and the record. finish_interrupted_move() is for the next start, before games are looked
 * for: if the record is still there, the state of the destination tells it which way to go.
 * Changing the order of the steps breaks that reading.
 */
#include "games/game_move.h"

#include "common/utf8.h"
#include "common/utf8_path.h"
#include "games/installed_record.h"
#include "platform/files/files.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace brambledock::games {

namespace {

using Json = nlohmann::json;

// `from` and `to` are library roots; the game's own folders are derived from them and the id
// through GameFolders.
struct MoveRecord {
    std::int64_t game_id = 0;
    std::filesystem::path from;
    std::filesystem::path to;
};

// Lies inside the destination root, so putting the copy in place is a rename and not a second
// copy.
std::filesystem::path copy_of(const GameFolders& to, std::int64_t id) {
    return to.partial() / (std::to_string(id) + ".moving");
}

// Lies inside the source root, so the old game leaves its place in one rename and the slow
// deletion comes after.
std::filesystem::path set_aside(const GameFolders& from, std::int64_t id) {
    return from.partial() / (std::to_string(id) + ".moved");
}

// A path that does not exist is no error for remove_all, so this also suits leftovers that may not
// be there.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

Result<Ok> write_move_record(const std::filesystem::path& file, const MoveRecord& record) {
    const auto text =
        Json{{"game", record.game_id}, {"from", utf8_text(record.from)}, {"to", utf8_text(record.to)}}
            .dump() +
        "\n";
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return platform::replace_file_atomically(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&text](platform::NewFile& out) {
            return out.write(std::as_bytes(std::span(text.data(), text.size())));
        });
}

std::optional<MoveRecord> read_move_record(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, broken text gives a discarded value, for which is_object() is
    // false. A record cut short, or one with "game" as a string, is refused as a whole.
    const auto json = Json::parse(text.str(), nullptr, false);
    if (!json.is_object() || !json.contains("game") || !json["game"].is_number_integer() ||
        !json.contains("from") || !json["from"].is_string() || !json.contains("to") ||
        !json["to"].is_string() || !is_valid_utf8(json["from"].get<std::string>()) ||
        !is_valid_utf8(json["to"].get<std::string>())) {
        return std::nullopt;
    }
    return MoveRecord{json["game"].get<std::int64_t>(), path_from_utf8(json["from"].get<std::string>()),
                      path_from_utf8(json["to"].get<std::string>())};
}

std::uint64_t folder_bytes(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        // This follows a link to a file and counts the target's size, although the move copies
        // only the link, so the total can exceed what the copy takes.
        if (entry->is_regular_file(ignored)) {
            total += entry->file_size(ignored);
        }
    }
    return total;
}

// Every file the record names, in the copy, as installed — or as it stands in the old place,
// for a file the game has since changed itself (its settings, say).
bool copy_matches(const InstalledRecord& record, const std::filesystem::path& copy,
                  const std::filesystem::path& original) {
    for (const auto& file : record.files) {
        const auto name = path_from_utf8(file.path);
        const auto digest = file_digest(copy / name);
        if (!digest) {
            return false;
        }
        // Say the record has digest A and the game rewrote the file to B: a copy with B differs
        // from A but equals the original, and passes. A copy with C matches neither and fails. The
        // original is read only when the first comparison fails.
        if (*digest != file.digest && digest != file_digest(original / name)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::filesystem::path move_record_file(const std::filesystem::path& data_folder) {
    return data_folder / "game-move.json";
}

GameResult<Ok> move_game(const std::filesystem::path& record_file, const GameFolders& from,
                         const GameFolders& to, std::int64_t game_id, const MoveHook& hook) {
    const auto step = [&hook](MoveStep reached) {
        if (hook) {
            hook(reached);
        }
    };
    const auto source = from.game(game_id);
    const auto record = read_record(source);
    if (!record) {
        return failure(FailureKind::Package, "Ce jeu n'est pas installé dans ce dossier");
    }
    std::error_code error;
    // Because an existing game folder is refused here, finish_interrupted_move() can take a game
    // found at the destination for the one this move put there.
    if (std::filesystem::exists(to.game(game_id), error) ||
        std::filesystem::equivalent(from.root(), to.root(), error)) {
        return failure(FailureKind::Package, "Ce jeu est déjà dans ce dossier");
    }
    std::filesystem::create_directories(to.partial(), error);
    // This call overwrites `error`, so the test below speaks for space() alone. A .partial folder
    // that could not be made shows up when the copy fails.
    const auto space = std::filesystem::space(to.root() / "", error);
    if (error) {
        return failure(FailureKind::Disk, "Le dossier de destination est inaccessible");
    }
    const auto needed = folder_bytes(source);
    if (space.available < needed) {
        return failure(FailureKind::Space, "Espace disque insuffisant dans le dossier de destination");
    }
    // Written before the first byte is copied, so that a copy cut short is found at the next
    // start. The refusals above leave no record behind.
    if (!write_move_record(record_file, {game_id, from.root(), to.root()})) {
        return failure(FailureKind::Disk, "Le déplacement n'a pas pu être noté dans le dossier des données");
    }
    step(MoveStep::Recorded);

    const auto copy = copy_of(to, game_id);
    // Only for use before the switch, while the source is untouched. The copy goes first and the
    // record last, so a stop in between can still be cleaned up.
    const auto abandon = [&](std::string text) {
        remove_quietly(copy);
        std::error_code ignored;
        std::filesystem::remove(record_file, ignored);
        return failure(FailureKind::Disk, std::move(text));
    };
    // Leftovers of an earlier try would make the copy fail, since std::filesystem::copy does not
    // overwrite existing files unless told to.
    remove_quietly(copy);
    std::filesystem::copy(
        source, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (error) {
        return abandon("Le jeu n'a pas pu être copié dans le dossier de destination");
    }
    step(MoveStep::Copied);
    if (!copy_matches(*record, copy, source)) {
        return abandon("La copie du jeu ne correspond pas à son enregistrement : le jeu reste où il était");
    }
    step(MoveStep::Verified);
    // The game's place in the destination is filled by this rename alone, so it never holds a
    // half-made or unchecked copy.
    std::filesystem::rename(copy, to.game(game_id), error);
    if (error) {
        return abandon("Le jeu n'a pas pu être mis en place dans le dossier de destination");
    }
    step(MoveStep::Switched);
    // From here on the new copy is the game; the old one only has to go.
    std::filesystem::create_directories(from.partial(), error);
    // If the old game cannot be renamed it is deleted where it stands. Failures no longer change
    // the result, as the game already works from its new root.
    std::filesystem::rename(source, set_aside(from, game_id), error);
    if (error) {
        remove_quietly(source);
    }
    step(MoveStep::OldSetAside);
    remove_quietly(set_aside(from, game_id));
    step(MoveStep::Removed);
    std::filesystem::remove(record_file, error);
    return Ok{};
}

MoveEnding finish_interrupted_move(const std::filesystem::path& record_file) {
    platform::remove_abandoned_replacements(record_file);
    std::error_code error;
    if (!std::filesystem::exists(record_file, error)) {
        return MoveEnding::None;
    }
    const auto record = read_move_record(record_file);
    auto ending = MoveEnding::None;
    // A record that cannot be read names no folders to act on, so the games are left alone and
    // only the record is removed.
    if (record) {
        const GameFolders from(record->from);
        const GameFolders to(record->to);
        // The copy takes the game's place only once it has been checked: a readable record
        // there means the move had got past the check.
        if (read_record(to.game(record->game_id))) {
            // The old game is in one place or the other, depending on whether the stop came before
            // or after it was set aside.
            remove_quietly(from.game(record->game_id));
            remove_quietly(set_aside(from, record->game_id));
            ending = MoveEnding::Finished;
        } else {
            remove_quietly(copy_of(to, record->game_id));
            ending = MoveEnding::Undone;
        }
    }
    // Comes last, so a stop during the cleaning leaves the record for the next start.
    std::filesystem::remove(record_file, error);
    return ending;
}

} // namespace brambledock::games
