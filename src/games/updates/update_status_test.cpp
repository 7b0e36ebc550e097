/*
 * Runs update_status once over six installed games, each with a different situation in the offers,
 * and compares the whole result with the expected JSON. Comparing everything at once also catches
 * an entry too many, which checks on single games would miss.
 */
#include "games/updates/update_status.h"

#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

using Json = nlohmann::json;

// Without patches the key is absent, so the game can only take the package route.
Json answer(const std::string& version, std::uint64_t size, Json patches = nullptr) {
    Json body = {{"version", version},  {"size", size},         {"installed_size", 4096},
                 {"signature", "c2ln"}, {"url", "https://s/g"}, {"launch", "bin/game"}};
    if (!patches.is_null()) {
        body["patches"] = std::move(patches);
    }
    return body;
}

Json step(const std::string& from, const std::string& version, std::uint64_t size) {
    return {
        {"from", from}, {"version", version}, {"size", size}, {"signature", "c2ln"}, {"url", "https://s/p"}};
}

TEST(UpdateStatus, NamesEachInstalledGameWithANewerVersionAndTheCheaperRoutesSize) {
    // Game 6 has no answer among the offers below and must be passed over.
    const std::vector<InstalledRecord> installed = {
        {1, "1.0.0", "bin/game", 0, 0, {}}, {2, "1.0.0", "bin/game", 0, 0, {}},
        {3, "2.0.0", "bin/game", 0, 0, {}}, {4, "1.0.0", "bin/game", 0, 0, {}},
        {5, "1.0.0", "bin/game", 0, 0, {}}, {6, "1.0.0", "bin/game", 0, 0, {}},
    };
    // Game 1 takes its patch, 40 bytes against 1000. The two patches of game 2 add up to 1200, so
    // its entry shows the package's 1000. The chain of game 4 starts at 0.9.0 while 1.0.0 is
    // installed, which makes the whole offer unreadable even though its package is newer.
    const std::map<std::int64_t, Json> offers = {
        {1, answer("1.1.0", 1000, Json::array({step("1.0.0", "1.1.0", 40)}))},
        {2, answer("1.2.0", 1000, Json::array({step("1.0.0", "1.1.0", 600), step("1.1.0", "1.2.0", 600)}))},
        {3, answer("2.0.0", 1000)},                                           // nothing newer
        {4, answer("1.1.0", 1000, Json::array({step("0.9.0", "1.1.0", 1)}))}, // another game's chain
        {5, answer("0.9.0", 1000)},                                           // older
    };
    const auto status = update_status(installed, offers);
    // The order of the array counts in the comparison: games 1 and 2 come as they stand in
    // `installed`.
    const auto expected = nlohmann::ordered_json::parse(R"([
        {"id": 1, "installed": "1.0.0", "offered": "1.1.0", "route": "patches", "size": 40},
        {"id": 2, "installed": "1.0.0", "offered": "1.2.0", "route": "package", "size": 1000}
    ])");
    EXPECT_EQ(status, expected) << status.dump(1);
}

} // namespace
} // namespace brambledock::games
