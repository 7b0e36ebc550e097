// A newer version of an installed game as the store offers it: the full package and, when
// published, the chain of patches from the installed version. The route taken is the one
// with fewer bytes: a chain can outgrow the package it replaces.
#pragma once

#include "common/result.h"
#include "games/package_download.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brambledock::games {

// One step of the chain, as the store's answer gives it. Believed for the transfer only:
// what a patch makes comes from its verified signature.
struct PatchOffer {
    std::string from;
    std::string version;
    std::uint64_t size = 0;
    std::string signature; // Base64 of the .minisig text
    std::string url;
};

struct UpdateOffer {
    PackageOffer package;
    std::vector<PatchOffer> patches; // in order; empty when none leads from the installed version
};

// The store's answer to "package" with "from": the package as read_package_offer reads it,
// and "patches" when present. A chain that does not go from `installed_version` step by step
// to the package's version is refused whole (the page would have passed another game's).
Result<UpdateOffer> read_update_offer(std::int64_t game_id, const std::string& installed_version,
                                      const nlohmann::json& answer);

enum class UpdateRoute { Patches, Package };

struct ChosenRoute {
    UpdateRoute route = UpdateRoute::Package;
    std::uint64_t bytes = 0; // what the route downloads
};

// The patches when they add up to fewer bytes than the package, else the package.
ChosenRoute choose_update_route(const UpdateOffer& offer);

} // namespace brambledock::games
