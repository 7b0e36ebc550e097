/*
 * Turns the record of an installed game into JSON and back, and finds installed games by the
 * records in their folders. Reading reports a missing or damaged record as an error and lets no
 * JSON exception out, which lets the listing pass over such a folder and go on. The keys written
 * and those read have to stay the same, since every key is required when reading.
 */
#include "games/installed_record.h"

#include "common/utf8_path.h"
#include "delivery/signed_file.h"
#include "release/byte_text.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace brambledock::games {

namespace {

using Json = nlohmann::json;

} // namespace

Result<Ok> write_record(const std::filesystem::path& game_folder, const InstalledRecord& record) {
    Json files = Json::array();
    for (const auto& file : record.files) {
        files.push_back({{"path", file.path}, {"size", file.size}, {"blake2b", file.digest}});
    }
    const Json json = {{"game", record.game_id},
                       {"version", record.version},
                       {"launch", record.launch},
                       {"package_size", record.package_size},
                       {"installed_size", record.installed_size},
                       {"files", std::move(files)}};
    // Truncating replaces an earlier record in place, so a failed write can leave neither the old
    // nor the new one whole.
    std::ofstream out(game_folder / record_file_name, std::ios::binary | std::ios::trunc);
    out << json.dump(1);
    // Closing writes out what is still buffered, so the test after it also sees a disk that filled
    // up at the end.
    out.close();
    if (!out) {
        return Error("cannot write the record of the installed game");
    }
    return Ok{};
}

Result<InstalledRecord> read_record(const std::filesystem::path& game_folder) {
    std::ifstream in(game_folder / record_file_name, std::ios::binary);
    if (!in) {
        return Error("the game has no record of its installation");
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const auto json = Json::parse(text.str());
        InstalledRecord record;
        record.game_id = json.at("game").get<std::int64_t>();
        record.version = json.at("version").get<std::string>();
        record.launch = json.at("launch").get<std::string>();
        record.package_size = json.at("package_size").get<std::uint64_t>();
        record.installed_size = json.at("installed_size").get<std::uint64_t>();
        for (const auto& file : json.at("files")) {
            record.files.push_back({file.at("path").get<std::string>(), file.at("size").get<std::uint64_t>(),
                                    file.at("blake2b").get<std::string>()});
        }
        return record;
    } catch (const Json::exception&) {
        return Error("the record of the installed game is damaged");
    }
}

std::vector<InstalledRecord> installed_games(const GameFolders& folders) {
    std::vector<InstalledRecord> games;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folders.root(), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto name = generic_utf8(entry->path().filename());
        // Names starting with a dot are passed over before any record is read.
        if (name.empty() || name.front() == '.' || !entry->is_directory(error)) {
            continue;
        }
        auto record = read_record(entry->path());
        // The folder must be named after the id in its record: "7" holding game 7 is listed, a
        // copy of it named "7-old" is not. This also keeps an id from being listed twice in one
        // root.
        if (record && std::to_string(record->game_id) == name) {
            games.push_back(std::move(record).value());
        }
    }
    // Directory order is unspecified, so sorting gives callers a stable list.
    std::sort(games.begin(), games.end(), [](const auto& a, const auto& b) { return a.game_id < b.game_id; });
    return games;
}

std::optional<std::string> file_digest(const std::filesystem::path& file) {
    auto digest = delivery::digest_file(file);
    if (!digest) {
        return std::nullopt;
    }
    return release::to_hex(digest->digest);
}

} // namespace brambledock::games
