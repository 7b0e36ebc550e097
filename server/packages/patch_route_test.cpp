/*
 * Checks the route search on small hand-made graphs by comparing step ids: fewest bytes, ties,
 * unreachable versions and sums at the limit of 64 bits.
 */
#include "server/packages/patch_route.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

std::vector<std::int64_t> ids(const std::vector<PatchStep>& route) {
    std::vector<std::int64_t> out;
    for (const auto& step : route) {
        out.push_back(step.id);
    }
    return out;
}

TEST(PatchRoute, TakesTheChainWithTheFewestBytes) {
    // From 1.0.0 to 1.3.0, steps 1, 2, 4 cost 250 bytes, against 500 by 1, 5 and 550 by 3, 4.
    const std::vector<PatchStep> steps = {
        {1, "1.0.0", "1.1.0", 100}, {2, "1.1.0", "1.2.0", 100}, {3, "1.0.0", "1.2.0", 500},
        {4, "1.2.0", "1.3.0", 50},  {5, "1.1.0", "1.3.0", 400}, {6, "0.9.0", "1.0.0", 10},
    };
    const struct {
        const char* from;
        const char* to;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"1.0.0", "1.2.0", {1, 2}}, {"1.0.0", "1.3.0", {1, 2, 4}}, {"0.9.0", "1.1.0", {6, 1}},
        {"1.1.0", "1.3.0", {2, 4}}, {"1.2.0", "1.3.0", {4}},       {"1.3.0", "1.0.0", {}},
        {"1.2.0", "1.2.0", {}},     {"0.8.0", "1.3.0", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(cheapest_patch_route(steps, c.from, c.to)), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(PatchRoute, OnEqualBytesTakesFewerStepsAndSurvivesSizesThatWouldOverflow) {
    const std::vector<PatchStep> steps = {
        {1, "1.0.0", "1.1.0", 0},          {2, "1.1.0", "1.2.0", 100}, {3, "1.0.0", "1.2.0", 100},
        {4, "1.2.0", "2.0.0", UINT64_MAX}, {5, "2.0.0", "3.0.0", 1},
    };
    // Steps 1 and 2 also cost 100 bytes, but {100, 1} sorts before {100, 2}.
    EXPECT_EQ(ids(cheapest_patch_route(steps, "1.0.0", "1.2.0")), (std::vector<std::int64_t>{3}));
    // From cost 0 the room is exactly UINT64_MAX, so the step still fits.
    EXPECT_EQ(ids(cheapest_patch_route(steps, "1.2.0", "2.0.0")), (std::vector<std::int64_t>{4}));
    EXPECT_TRUE(cheapest_patch_route(steps, "1.0.0", "2.0.0").empty());
    // UINT64_MAX + 1 would wrap to 0 and look like the cheapest route.
    EXPECT_TRUE(cheapest_patch_route(steps, "1.2.0", "3.0.0").empty());
}

} // namespace
} // namespace brambledock::store
