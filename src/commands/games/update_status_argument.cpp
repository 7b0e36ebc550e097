/*
 * Reads the page's offers from the call's arguments, keyed by game id, and adds the resulting
 * update list to an existing status. Arguments without an "offers" object leave the status
 * untouched.
 */
#include "commands/games/update_status_argument.h"

#include "games/updates/update_status.h"

#include <charconv>

namespace brambledock::commands {

void add_update_status(bridge::Json& status, const bridge::Arguments& args,
                       const games::GameFolders& folders) {
    const auto& json = args.json();
    if (!json.is_object() || !json.contains("offers") || !json.at("offers").is_object()) {
        return;
    }
    std::map<std::int64_t, nlohmann::json> offers;
    for (const auto& [key, answer] : json.at("offers").items()) {
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
        // The whole key must be a positive number: "12x" stops before its end, and "0" fails the
        // last test.
        if (error == std::errc{} && end == key.data() + key.size() && id > 0) {
            offers[id] = nlohmann::json::parse(answer.dump());
        }
    }
    status["updates"] =
        bridge::Json::parse(games::update_status(games::installed_games(folders), offers).dump());
}

} // namespace brambledock::commands
