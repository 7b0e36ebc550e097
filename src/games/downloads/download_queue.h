// The order in which game packages are fetched, and where each one stands: pure state, kept
// on disk by the scheduler after every change. The player orders it; a transfer slot goes to
// the first waiting item. A running item is not stopped by a move: the order decides what
// starts next (and everything, after a restart). Installs and updates share the one queue:
// an update is an item that also holds the chain of patches from the installed version.
#pragma once

#include "games/package_download.h"
#include "games/updates/update_offer.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::games {

enum class QueueState { Waiting, Running, Paused, Failed };
enum class QueueMove { Up, Down, First };

struct QueueItem {
    PackageOffer offer;
    QueueState state = QueueState::Waiting;
    std::uint64_t done = 0;
    std::string reason;  // when failed: the failure's kind ("network", "expired", …)
    std::string message; // and its French text
    bool update = false; // an update of the installed copy, along `patches` when cheaper
    std::vector<PatchOffer> patches;

    [[nodiscard]] UpdateOffer update_offer() const { return {offer, patches}; }
    // What the item downloads: the package, or an update's cheaper route.
    [[nodiscard]] std::uint64_t total() const;
};

class DownloadQueue {
public:
    // A game not yet queued goes to the end; a queued one gets the fresh offer and waits
    // again where it stands (resume and retry).
    void add(const PackageOffer& offer);
    // The same for an update: the item becomes (or stays) an update with the fresh chain.
    void add_update(const UpdateOffer& offer);
    bool move(std::int64_t game_id, QueueMove move);
    bool remove(std::int64_t game_id);
    QueueItem* find(std::int64_t game_id);

    // The waiting items to start now so that at most `slots` run, in queue order.
    [[nodiscard]] std::vector<std::int64_t> to_start(int slots) const;

    [[nodiscard]] const std::vector<QueueItem>& items() const { return m_items; }

    // On disk the offers are kept whole (the page is not there to hand them over after a
    // restart). A running item is read back as waiting: its transfer ended with the program.
    [[nodiscard]] nlohmann::json to_json() const;
    static DownloadQueue from_json(const nlohmann::json& json);

private:
    std::vector<QueueItem> m_items;
};

std::string_view state_name(QueueState state);

} // namespace brambledock::games
