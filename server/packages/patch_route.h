// The cheapest chain of patches between two versions, over the patches published for one
// game and platform. Pure: every patch goes from an older version to a newer one, so the
// steps form a graph without cycles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brambledock::store {

struct PatchStep {
    std::int64_t id = 0;
    std::string from;
    std::string to;
    std::uint64_t size = 0;
};

// The steps taking `from` to `to` with the fewest bytes in all (ties: fewer steps, then
// the first found); empty when none does or when `from` is `to`.
std::vector<PatchStep> cheapest_patch_route(const std::vector<PatchStep>& steps, const std::string& from,
                                            const std::string& to);

} // namespace brambledock::store
