/*
 * Goes through the installed games, looks up the store's answer for each and adds an entry where
 * the offer is readable and newer. A game without an answer, or with a bad one, is skipped without
 * affecting the others. The entries keep the order of `installed`.
 */
#include "games/updates/update_status.h"

#include "games/updates/update_offer.h"
#include "release/formats/semver.h"

namespace brambledock::games {

nlohmann::ordered_json update_status(const std::vector<InstalledRecord>& installed,
                                     const std::map<std::int64_t, nlohmann::json>& offers) {
    auto updates = nlohmann::ordered_json::array();
    for (const auto& record : installed) {
        const auto answer = offers.find(record.game_id);
        if (answer == offers.end()) {
            continue;
        }
        const auto offer = read_update_offer(record.game_id, record.version, answer->second);
        if (!offer) {
            continue;
        }
        const auto have = release::SemVer::parse(record.version);
        // Only the offered version has its prefix stripped before parsing; the recorded one is
        // parsed as it stands.
        const auto offered = release::SemVer::parse(release::strip_leading_v(offer->package.version));
        // Equal precedence is not newer, so 2.0.0 offered over 2.0.0 gives no entry. Nor does a
        // version on either side that does not parse.
        if (!have || !offered || release::compare_precedence(*offered, *have) <= 0) {
            continue;
        }
        const auto chosen = choose_update_route(*offer);
        updates.push_back({{"id", record.game_id},
                           {"installed", record.version},
                           {"offered", offered->to_string()},
                           {"route", chosen.route == UpdateRoute::Patches ? "patches" : "package"},
                           {"size", chosen.bytes}});
    }
    return updates;
}

} // namespace brambledock::games
