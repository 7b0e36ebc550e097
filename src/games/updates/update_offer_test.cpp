/*
 * Checks the reading of a store answer and the choice of route apart from each other. The first
 * test builds JSON answers around a package at 1.2.0 and reads them for a game installed at 1.0.0,
 * so a chain is accepted only if it joins those two versions. The second fills in offers by hand,
 * with no JSON, and looks at sizes alone.
 */
#include "games/updates/update_offer.h"

#include <gtest/gtest.h>

namespace brambledock::games {
namespace {

using Json = nlohmann::json;

// A complete step; the signature and url only need to be non-empty, as nothing is downloaded or
// verified here.
Json step(const std::string& from, const std::string& version, std::uint64_t size) {
    return {
        {"from", from}, {"version", version}, {"size", size}, {"signature", "c2ln"}, {"url", "https://s/p"}};
}

// With the default null the "patches" key is left out altogether, which is how an answer without a
// chain looks.
Json answer(Json patches = nullptr, std::uint64_t size = 1000) {
    Json body = {{"version", "1.2.0"},  {"size", size},         {"installed_size", 4096},
                 {"signature", "c2ln"}, {"url", "https://s/g"}, {"launch", "bin/game"}};
    if (!patches.is_null()) {
        body["patches"] = std::move(patches);
    }
    return body;
}

TEST(UpdateOffer, ReadsAChainThatGoesFromTheInstalledVersionToTheOfferedOne) {
    // In the gap row the chain has reached 1.1.0 when the next step starts at 1.1.5, and the short
    // one ends at 1.1.0 instead of 1.2.0. The row without a url has no signature either, so it is
    // refused as a missing key, while the zero size is refused by the check on values.
    const struct {
        const char* name;
        Json body;
        bool read;
        std::size_t steps;
    } cases[] = {
        {"no patches", answer(), true, 0},
        {"one step", answer(Json::array({step("1.0.0", "1.2.0", 10)})), true, 1},
        {"a chain", answer(Json::array({step("1.0.0", "1.1.0", 10), step("1.1.0", "1.2.0", 10)})), true, 2},
        {"from another version", answer(Json::array({step("0.9.0", "1.2.0", 10)})), false, 0},
        {"a gap", answer(Json::array({step("1.0.0", "1.1.0", 10), step("1.1.5", "1.2.0", 10)})), false, 0},
        {"stops short", answer(Json::array({step("1.0.0", "1.1.0", 10)})), false, 0},
        {"an empty size", answer(Json::array({step("1.0.0", "1.2.0", 0)})), false, 0},
        {"no url", answer(Json::array({Json{{"from", "1.0.0"}, {"version", "1.2.0"}, {"size", 1}}})), false,
         0},
        {"not a list", answer(Json("x")), false, 0},
    };
    for (const auto& c : cases) {
        const auto offer = read_update_offer(3, "1.0.0", c.body);
        // The error text is added only for an offer that failed, as a successful one has none to
        // show.
        ASSERT_EQ(offer.ok(), c.read) << c.name << (offer.ok() ? "" : ": " + offer.error());
        if (offer.ok()) {
            EXPECT_EQ(offer->patches.size(), c.steps) << c.name;
            EXPECT_EQ(offer->package.version, "1.2.0");
        }
    }
}

TEST(UpdateOffer, TakesThePatchesOnlyWhenTheyAddUpToFewerBytesThanThePackage) {
    // 400 and 500 make 900 and win against 1000, while 400 and 600 only equal it and lose. In the
    // last row the sum would wrap to 1, so the package must be chosen before that addition is
    // made.
    const struct {
        std::vector<std::uint64_t> steps;
        std::uint64_t package;
        UpdateRoute route;
        std::uint64_t bytes;
    } cases[] = {
        {{}, 1000, UpdateRoute::Package, 1000},         {{100}, 1000, UpdateRoute::Patches, 100},
        {{400, 500}, 1000, UpdateRoute::Patches, 900},  {{400, 600}, 1000, UpdateRoute::Package, 1000},
        {{700, 700}, 1000, UpdateRoute::Package, 1000}, {{UINT64_MAX, 2}, 1000, UpdateRoute::Package, 1000},
    };
    for (const auto& c : cases) {
        UpdateOffer offer;
        offer.package.size = c.package;
        for (const auto size : c.steps) {
            // Every step goes from "a" to "b", which is no chain at all; the choice does not look
            // at versions, so only the size matters.
            offer.patches.push_back(PatchOffer{"a", "b", size, "s", "u"});
        }
        const auto chosen = choose_update_route(offer);
        EXPECT_EQ(chosen.route, c.route) << c.steps.size() << " steps";
        EXPECT_EQ(chosen.bytes, c.bytes);
    }
}

} // namespace
} // namespace brambledock::games
