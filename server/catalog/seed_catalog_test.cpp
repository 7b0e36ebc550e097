/*
 * Checks the demonstration games against the rules of validate_game_record and against what the
 * interface can show. The pictures and backdrops are written out here independently of
 * seed_catalog.cpp, so a slip in either place shows up as a failure. A second test protects the
 * titles that the search check depends on.
 */
#include "server/catalog/game_record.h"
#include "server/catalog/seed_catalog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace brambledock::store {
namespace {

// The interface's sixteen pictures and eight backdrops, written out by code point.
const std::set<std::string> known_emojis = {"\U0001F3AE", "\U0001F680", "\u2694\uFE0F", "\U0001F3CE\uFE0F",
                                            "\U0001F30A", "\U0001F33E", "\u265F\uFE0F", "\U0001F9D9",
                                            "\U0001F409", "\U0001F52B", "\U0001F9E9",   "\U0001F3D7\uFE0F",
                                            "\U0001F6F8", "\U0001F479", "\u26F0\uFE0F", "\U0001F3AF"};
// A backdrop added or renamed in seed_catalog.cpp has to be changed here too.
const std::set<std::string> known_gradients = {
    "from-indigo-900 via-purple-900 to-black", "from-amber-900 via-stone-800 to-black",
    "from-cyan-800 via-blue-900 to-black",     "from-teal-900 via-slate-900 to-black",
    "from-lime-800 via-green-900 to-black",    "from-rose-900 via-red-900 to-black",
    "from-fuchsia-900 via-pink-900 to-black",  "from-sky-800 via-slate-900 to-black"};

std::string lower(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which
    // the UTF-8 bytes of accented letters can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(SeedCatalog, IsAValidVariedCatalogue) {
    const auto games = seed_games();
    ASSERT_GE(games.size(), 10u);
    std::set<std::string> gradients;
    int discounted = 0;
    for (const auto& game : games) {
        EXPECT_TRUE(validate_game_record(game).ok()) << game.dump();
        EXPECT_EQ(known_emojis.count(game.at("emoji").get<std::string>()), 1u) << game.at("title");
        EXPECT_EQ(known_gradients.count(game.at("color").get<std::string>()), 1u) << game.at("title");
        EXPECT_FALSE(game.at("tags").empty());
        EXPECT_FALSE(game.at("description").get<std::string>().empty());
        gradients.insert(game.at("color").get<std::string>());
        // The comparison adds 1 for a discounted game and 0 for a full-price one.
        discounted += game.at("discount").get<double>() > 0;
    }
    // Equality demands that every backdrop is used at least once, beyond the check above that none
    // is unknown.
    EXPECT_EQ(gradients, known_gradients);
    EXPECT_GE(discounted, 3);
}

// The interface's title search is checked against these titles: "FORGE" keeps both
// forge games, "forge " keeps only the one with a blank after the word.
TEST(SeedCatalog, OnlyTwoTitlesMentionForge) {
    std::vector<std::string> forge_titles;
    for (const auto& game : seed_games()) {
        const auto title = game.at("title").get<std::string>();
        if (lower(title).find("forge") != std::string::npos) {
            forge_titles.push_back(title);
        }
    }
    // Comparing vectors fixes the order of the two titles too.
    EXPECT_EQ(forge_titles, (std::vector<std::string>{"Star Forge", "Forge Tactics"}));
    EXPECT_EQ(seed_games().front().at("title"), "Star Forge");
}

} // namespace
} // namespace brambledock::store
