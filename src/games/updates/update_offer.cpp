/*
 * Turns the store's JSON answer into an offer and picks the cheaper way to take it. The package is
 * read first and must be readable in any case, since it is the route left when there are no
 * patches. The patches are then followed as a chain, and one bad step refuses the whole offer.
 * choose_update_route looks at sizes only and relies on the chain having been checked here.
 */
#include "games/updates/update_offer.h"

#include <limits>

namespace brambledock::games {

using Json = nlohmann::json;

Result<UpdateOffer> read_update_offer(std::int64_t game_id, const std::string& installed_version,
                                      const Json& answer) {
    auto package = read_package_offer(game_id, answer);
    if (!package) {
        return Error(package.error());
    }
    UpdateOffer offer{std::move(package).value(), {}};
    if (!answer.is_object() || !answer.contains("patches")) {
        return offer;
    }
    try {
        // The version reached so far: each step must start from it and then moves it on.
        std::string at = installed_version;
        // A null or empty list gives no steps. A bare string is visited as a single element, on
        // which at() throws, so it ends in the catch below.
        for (const auto& step : answer.at("patches")) {
            PatchOffer patch{step.at("from").get<std::string>(), step.at("version").get<std::string>(),
                             step.at("size").get<std::uint64_t>(), step.at("signature").get<std::string>(),
                             step.at("url").get<std::string>()};
            if (patch.size == 0 || patch.url.empty() || patch.signature.empty()) {
                return Error("a patch of the offer is incomplete");
            }
            if (patch.from != at) {
                return Error("the offered patches do not go from " + at + " (a step starts at " + patch.from +
                             ")");
            }
            at = patch.version;
            offer.patches.push_back(std::move(patch));
        }
        // From 1.0.0, a lone step to 1.1.0 is refused when the package is 1.2.0.
        if (!offer.patches.empty() && at != offer.package.version) {
            return Error("the offered patches end at " + at + ", not at " + offer.package.version);
        }
    } catch (const Json::exception&) {
        return Error("each offered patch needs from, version, size, signature and url");
    }
    return offer;
}

ChosenRoute choose_update_route(const UpdateOffer& offer) {
    if (offer.patches.empty()) {
        return {UpdateRoute::Package, offer.package.size};
    }
    std::uint64_t total = 0;
    for (const auto& patch : offer.patches) {
        // Compares with the room left before adding, as the sum could wrap: the largest value
        // followed by 2 would come to 1 and look like the cheapest route.
        if (patch.size > std::numeric_limits<std::uint64_t>::max() - total) {
            return {UpdateRoute::Package, offer.package.size};
        }
        total += patch.size;
    }
    // A tie goes to the package: 400 and 600 against 1000 is not fewer.
    if (total < offer.package.size) {
        return {UpdateRoute::Patches, total};
    }
    return {UpdateRoute::Package, offer.package.size};
}

} // namespace brambledock::games
