/*
 * Finds the cheapest chain by settling versions in order of cost, where a cost is total bytes
 * first and number of steps second. `best` holds the lowest cost known, `frontier` the versions
 * still to settle, and reached_by the step that led to each, from which the route is walked back
 * and reversed.
 */
#include "server/packages/patch_route.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace brambledock::store {

std::vector<PatchStep> cheapest_patch_route(const std::vector<PatchStep>& steps, const std::string& from,
                                            const std::string& to) {
    if (from == to) {
        return {};
    }
    // Dijkstra on (bytes, steps): a handful of versions per game, so maps are plenty.
    using Cost = std::pair<std::uint64_t, std::size_t>;
    std::map<std::string, Cost> best{{from, {0, 0}}};
    std::map<std::string, std::size_t> reached_by; // index into steps
    std::set<std::pair<Cost, std::string>> frontier{{{0, 0}, from}};
    while (!frontier.empty()) {
        // Copied, because the erase below destroys the element.
        const auto [cost, version] = *frontier.begin();
        frontier.erase(frontier.begin());
        if (version == to) {
            break;
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].from != version) {
                continue;
            }
            // Skips a sum that would wrap: at cost 100, a step of UINT64_MAX exceeds the room.
            const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - cost.first;
            if (steps[i].size > room) {
                continue;
            }
            const Cost next{cost.first + steps[i].size, cost.second + 1};
            const auto known = best.find(steps[i].to);
            // An equal cost keeps the first find. `from` stands at {0, 0}, cannot be bettered and
            // so never enters reached_by, which lets the walk back end there.
            if (known != best.end() && known->second <= next) {
                continue;
            }
            if (known != best.end()) {
                frontier.erase({known->second, steps[i].to});
            }
            best[steps[i].to] = next;
            reached_by[steps[i].to] = i;
            frontier.insert({next, steps[i].to});
        }
    }
    if (!reached_by.contains(to)) {
        return {};
    }
    std::vector<PatchStep> route;
    for (auto at = to; at != from;) {
        const auto& step = steps[reached_by.at(at)];
        route.push_back(step);
        at = step.from;
    }
    std::reverse(route.begin(), route.end());
    return route;
}

} // namespace brambledock::store
