/*
 * Reads, checks, changes and stores the player's settings as a JSON object. One function, apply,
 * judges a single member, and both ways in go through it: changed_settings refuses the whole
 * change at the first bad member, while load_settings skips the bad one and keeps the rest.
 * SettingsFile holds the current settings behind a mutex and passes them to its callback at the
 * start and after each saved change. A change is checked, saved, made current and then announced,
 * in that order.
 */
#include "games/player_settings.h"

#include "common/utf8.h"
#include "common/utf8_path.h"
#include "games/folders/library_folders.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace brambledock::games {

namespace {

using Json = nlohmann::json;

constexpr double smallest_limit = 0.1; // Mo/s
constexpr double largest_limit = 10'000;

// Sets the one member that `key` names, or returns the message for the player. Values are checked
// before anything is assigned, so a refusal leaves `settings` as it was.
Result<Ok> apply(PlayerSettings& settings, const std::string& key, const Json& value) {
    if (key == "bandwidthLimit") {
        if (value.is_null()) {
            settings.bandwidth_limit.reset();
            return Ok{};
        }
        // The type is tested first because get<double>() throws on a value that is not a number.
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            value.get<double>() < smallest_limit || value.get<double>() > largest_limit) {
            return Error("La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune");
        }
        settings.bandwidth_limit = value.get<double>();
        return Ok{};
    }
    if (key == "transfersAtOnce") {
        // A number written as 2.0 is refused too, since the JSON library holds it as floating
        // point.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 1 || value.get<std::int64_t>() > 3) {
            return Error("Le nombre de téléchargements simultanés doit être 1, 2 ou 3");
        }
        settings.transfers_at_once = value.get<int>();
        return Ok{};
    }
    if (key == "automaticUpdates") {
        if (!value.is_boolean()) {
            return Error("Les mises à jour automatiques sont activées ou désactivées (vrai ou faux)");
        }
        settings.automatic_updates = value.get<bool>();
        return Ok{};
    }
    if (key == "notUpdatedAutomatically") {
        if (!value.is_array()) {
            return Error("Les jeux à ne pas mettre à jour automatiquement forment une liste d'identifiants");
        }
        // Repeated ids are merged by the set without complaint, unlike repeated library folders,
        // which are refused.
        std::set<std::int64_t> ids;
        for (const auto& id : value) {
            if (!id.is_number_integer() || id.get<std::int64_t>() <= 0) {
                return Error(
                    "Les jeux à ne pas mettre à jour automatiquement forment une liste d'identifiants");
            }
            ids.insert(id.get<std::int64_t>());
        }
        settings.not_updated_automatically = std::move(ids);
        return Ok{};
    }
    if (key == "libraryFolders") {
        const auto refused =
            Error("Les dossiers de bibliothèque forment une liste de chemins complets, chacun une fois");
        if (!value.is_array()) {
            return refused;
        }
        std::vector<std::filesystem::path> folders;
        for (const auto& folder : value) {
            if (!folder.is_string() || !is_valid_utf8(folder.get<std::string>())) {
                return refused;
            }
            auto path = normal_folder(path_from_utf8(folder.get<std::string>()));
            // Duplicates are looked for after normal_folder, so two spellings that it brings to
            // the same path count as one folder given twice.
            if (!path.is_absolute() || std::find(folders.begin(), folders.end(), path) != folders.end()) {
                return refused;
            }
            folders.push_back(std::move(path));
        }
        settings.library_folders = std::move(folders);
        return Ok{};
    }
    if (key == "installFolder") {
        if (value.is_null()) {
            settings.install_folder.reset();
            return Ok{};
        }
        if (!value.is_string() || !is_valid_utf8(value.get<std::string>())) {
            return Error("Le dossier d'installation est l'un des dossiers de bibliothèque");
        }
        // Whether the folder is on the list is not known yet, as libraryFolders may come later in
        // the same object.
        settings.install_folder = normal_folder(path_from_utf8(value.get<std::string>()));
        return Ok{};
    }
    return Error("Réglage inconnu : " + key);
}

// The install folder names one of the added folders; checked once every member is read,
// whatever their order.
bool install_folder_listed(const PlayerSettings& settings) {
    return !settings.install_folder ||
           std::find(settings.library_folders.begin(), settings.library_folders.end(),
                     *settings.install_folder) != settings.library_folders.end();
}

} // namespace

std::uint64_t PlayerSettings::bandwidth_bytes_per_second() const {
    // The limit is in millions of bytes, so 2.5 gives 2,500,000. Zero means no limit and cannot be
    // mistaken for a set one, as apply accepts nothing below 0.1, which is 100,000.
    return bandwidth_limit ? static_cast<std::uint64_t>(std::llround(*bandwidth_limit * 1e6)) : 0;
}

Json settings_json(const PlayerSettings& settings) {
    Json folders = Json::array();
    for (const auto& folder : settings.library_folders) {
        folders.push_back(utf8_text(folder));
    }
    // The names are those apply reads, and an unset value is written as null, so the saved text
    // can be loaded back.
    return {{"bandwidthLimit", settings.bandwidth_limit ? Json(*settings.bandwidth_limit) : Json(nullptr)},
            {"transfersAtOnce", settings.transfers_at_once},
            {"automaticUpdates", settings.automatic_updates},
            {"notUpdatedAutomatically", settings.not_updated_automatically},
            {"libraryFolders", folders},
            {"installFolder",
             settings.install_folder ? Json(utf8_text(*settings.install_folder)) : Json(nullptr)}};
}

Result<PlayerSettings> changed_settings(const PlayerSettings& current, const Json& change) {
    if (!change.is_object()) {
        return Error("Les réglages attendus forment un objet");
    }
    // Members are applied to a copy, so an error halfway through leaves the caller's settings
    // whole.
    PlayerSettings next = current;
    for (const auto& [key, value] : change.items()) {
        if (auto applied = apply(next, key, value); !applied) {
            return Error(applied.error());
        }
    }
    if (!install_folder_listed(next)) {
        return Error("Le dossier d'installation est l'un des dossiers de bibliothèque");
    }
    return next;
}

PlayerSettings load_settings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened, as before the first save, gives the defaults.
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, broken text gives a discarded value. That is not an object, so
    // the defaults stand.
    const auto json = Json::parse(text.str(), nullptr, false);
    // Member by member, so one bad value (a hand edit) costs that setting only.
    PlayerSettings settings;
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            PlayerSettings attempt = settings;
            if (apply(attempt, key, value)) {
                settings = std::move(attempt);
            }
        }
    }
    // Here an unlisted install folder is dropped and the other settings stay, where
    // changed_settings would refuse.
    if (!install_folder_listed(settings)) {
        settings.install_folder.reset();
    }
    return settings;
}

Result<Ok> save_settings(const std::filesystem::path& file, const PlayerSettings& settings) {
    const auto text = settings_json(settings).dump(2) + "\n";
    // The file is readable and writable by its owner only. The lambda refers to `text`, which
    // outlives the call.
    auto saved = platform::replace_file_atomically(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&text](platform::NewFile& out) {
            return out.write(std::as_bytes(std::span(text.data(), text.size())));
        });
    if (!saved) {
        return Error("Les réglages n'ont pas pu être enregistrés : " + saved.error());
    }
    return Ok{};
}

// Both arguments are moved into members, so the settings are loaded from m_file and the callback
// is called through m_apply.
SettingsFile::SettingsFile(std::filesystem::path file, Apply apply)
    : m_file(std::move(file)), m_apply(std::move(apply)), m_current(load_settings(m_file)) {
    platform::remove_abandoned_replacements(m_file);
    if (m_apply) {
        m_apply(m_current);
    }
}

PlayerSettings SettingsFile::current() const {
    const std::lock_guard lock(m_mutex);
    return m_current;
}

Result<PlayerSettings> SettingsFile::change(const Json& change) {
    // Held from reading the current settings to announcing the new ones, so two changes cannot
    // overwrite each other. The callback runs under this lock and should use its argument instead
    // of calling current().
    const std::lock_guard lock(m_mutex);
    auto next = changed_settings(m_current, change);
    if (!next) {
        return next;
    }
    // Saving comes first: if it fails, the settings in memory still match the file and the
    // callback is not called.
    if (auto saved = save_settings(m_file, *next); !saved) {
        return Error(saved.error());
    }
    m_current = *next;
    if (m_apply) {
        m_apply(m_current);
    }
    return m_current;
}

} // namespace brambledock::games
