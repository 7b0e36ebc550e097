/*
 * Runs an update as a transfer of the library, from the starter that the caller invokes to the
 * outcome it gets back. The starter queues a job; the job picks the route, applies the patches or
 * installs the package, and falls back from the first to the second when the patch failure allows
 * it. Both routes receive the same stop flag, progress sink and gate, so they can be stopped and
 * switched in the same way.
 */
#include "patching/game_updater.h"

#include "games/updates/update_folders.h"
#include "patching/patch_update.h"

#include <iostream>

namespace brambledock::patching {

namespace {

constexpr std::string_view patches_route = "patches";
constexpr std::string_view package_route = "package";

// Only a completed install is reworded as an update. Any other status passes through unchanged,
// and the notice is then dropped.
games::Outcome as_update(const games::Outcome& outcome, std::string_view route, std::string notice) {
    if (outcome.status != games::OutcomeStatus::Installed) {
        return outcome;
    }
    return games::updated_outcome(outcome.version, std::string(route), std::move(notice));
}

games::Outcome run_update(games::GameLibrary& library, const games::UpdateOffer& offer,
                          const games::SwitchGate& gate, const std::string& platform,
                          const games::StopFlag& stop, const games::ProgressSink& on_progress) {
    const auto id = offer.package.game_id;
    const auto folders = library.folders_for(id);
    const auto route = games::choose_update_route(offer).route;
    const auto route_name = route == games::UpdateRoute::Patches ? patches_route : package_route;
    // Looked at before anything is transferred. The route is chosen earlier because this outcome
    // has to name one too, though nothing is downloaded.
    if (const auto installed = games::read_record(folders.game(id));
        installed && installed->version == offer.package.version) {
        games::remove_update_leftovers(folders, id);
        return games::updated_outcome(installed->version, std::string(route_name));
    }
    if (route == games::UpdateRoute::Package) {
        return as_update(library.install_within(folders, offer.package, stop, on_progress, gate),
                         package_route, {});
    }
    const PatchUpdateSettings settings{library.settings().transfer, library.settings().games_pubkey,
                                       platform};
    auto updated = update_with_patches(folders, offer, settings, stop, on_progress, gate);
    if (updated) {
        return games::updated_outcome(updated->version, std::string(patches_route));
    }
    const auto& failure = updated.error();
    // Without this flag the failure is final and is reported as it is, with no package tried.
    if (!failure.use_package) {
        return games::failure_outcome(failure.failure);
    }
    std::cerr << "game " << id << ": patch refused, installing the package: " << failure.failure.detail
              << "\n";
    // The route is named as the package here because `route_name` still says patches. The detail
    // went to the log above, and the text becomes the notice.
    return as_update(library.install_within(folders, offer.package, stop, on_progress, gate), package_route,
                     failure.failure.text);
}

} // namespace

games::UpdateStarter update_starter(std::shared_ptr<games::GameLibrary> library, games::SwitchGate gate,
                                    std::string platform) {
    // The starter holds the library weakly, so keeping a starter does not keep the library alive;
    // a call made after it is gone returns an error.
    const std::weak_ptr<games::GameLibrary> weak = library;
    return [weak, gate = std::move(gate),
            platform = std::move(platform)](const games::UpdateOffer& offer, games::ProgressSink on_progress,
                                            games::OutcomeSink done) -> Result<Ok> {
        const auto alive = weak.lock();
        if (!alive) {
            return Error("the library is gone");
        }
        // A copy, so that the transfer is announced with the bytes of the chosen route while
        // `offer` keeps the package's real size for the job: a 40-byte patch for a 1000-byte
        // package shows 40.
        auto shown = offer.package;
        shown.size = games::choose_update_route(offer).bytes;
        // The job has its own copies of the offer, gate and platform, so it does not depend on
        // this call's arguments. It refers to the library by plain pointer, so the library has to
        // outlive it.
        return alive->run_transfer(
            shown,
            [library = alive.get(), offer, gate, platform](const games::StopFlag& stop,
                                                           const games::ProgressSink& progress) {
                return run_update(*library, offer, gate, platform, stop, progress);
            },
            std::move(on_progress), std::move(done));
    };
}

} // namespace brambledock::patching
