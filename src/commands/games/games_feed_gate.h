// The signed games feed in front of games|install, |resume and |update, when the build requires
// signed feeds: before anything is downloaded, the store's current games feed is fetched,
// verified with the games key (or the successor a feed announced) and the timestamp key it
// names, unexpired, not older in sequence or versions than one already seen (kept in
// "<data folder>/games-feed.json" as the program's is in update-feed.json), and the offer is held
// to it (games/updates/games_feed_rules.h). A refusal is the call's answer; nothing starts.
#pragma once

#include "bridge/component.h"
#include "games/game_library.h"
#include "games/updates/update_offer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace brambledock::commands {

struct GamesFeedSettings {
    std::string url;                  // ".../api/feed.php?name=games"
    std::string key;                  // Base64 of the key that signs the feed (the games key)
    std::string files_key;            // the games key packages and patches are signed with
    std::filesystem::path state_file; // what was seen, in the data folder
    std::string platform;             // this build's ("linux-x86_64")
};

class GamesFeedGate {
public:
    GamesFeedGate(GamesFeedSettings settings, games::TransferSettings transfer);

    // Fetches and accepts the current feed, then holds `offer` to it. `now` is Unix seconds.
    games::GameResult<Ok> hold(const games::UpdateOffer& offer, std::int64_t now) const;

private:
    GamesFeedSettings m_settings;
    games::TransferSettings m_transfer;
    mutable std::mutex m_mutex; // one check at a time: they share the state file
};

// The gate this build has: none unless it requires signed feeds.
std::shared_ptr<GamesFeedGate> start_games_feed(std::string_view store_url,
                                                const std::filesystem::path& data_folder,
                                                const games::GameLibrary& library);

// `inner` once the call's "offer" holds to the feed, run on a thread of its own; else the
// call is answered with the refusal's outcome. Without a gate, `inner` itself.
bridge::DeferredCommandFunction held_to_games_feed(std::shared_ptr<const GamesFeedGate> gate,
                                                   std::shared_ptr<games::GameLibrary> library,
                                                   bridge::DeferredCommandFunction inner);

} // namespace brambledock::commands
