/*
 * Holds the queued games in a vector whose order is the start order, and turns it into JSON and
 * back. Adding a game already present refreshes its item in place, and loading skips repeated ids,
 * so an id appears once and a lookup by id has one answer. Choosing what to start only reads the
 * states; setting them to running is left to the caller.
 */
#include "games/downloads/download_queue.h"

#include <algorithm>

namespace brambledock::games {

namespace {

using Json = nlohmann::json;

// Goes through state_name() rather than a second table, so the saved words are spelled in one
// place. An unknown word gives nullopt, which makes from_json() drop the entry.
std::optional<QueueState> state_named(std::string_view name) {
    for (const auto state :
         {QueueState::Waiting, QueueState::Running, QueueState::Paused, QueueState::Failed}) {
        if (state_name(state) == name) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view state_name(QueueState state) {
    switch (state) {
    case QueueState::Waiting:
        return "waiting";
    case QueueState::Running:
        return "running";
    case QueueState::Paused:
        return "paused";
    case QueueState::Failed:
        return "failed";
    }
    return "waiting";
}

std::uint64_t QueueItem::total() const {
    return update ? choose_update_route(update_offer()).bytes : offer.size;
}

void DownloadQueue::add(const PackageOffer& offer) {
    if (auto* item = find(offer.game_id)) {
        // Only the offer, the update part, the state and the failure texts are renewed; `done`
        // keeps its value.
        item->offer = offer;
        item->update = false;
        item->patches.clear();
        // A running item stays running, so to_start() goes on counting its slot and does not start
        // the same game twice.
        if (item->state != QueueState::Running) {
            item->state = QueueState::Waiting;
        }
        item->reason.clear();
        item->message.clear();
        return;
    }
    m_items.push_back({offer, QueueState::Waiting, 0, {}, {}, false, {}});
}

void DownloadQueue::add_update(const UpdateOffer& offer) {
    // Must come first: it guarantees that find() below returns an item, and it clears the update
    // flag and patches, which would wipe them if it ran afterwards.
    add(offer.package);
    auto* item = find(offer.package.game_id);
    item->update = true;
    item->patches = offer.patches;
}

bool DownloadQueue::move(std::int64_t game_id, QueueMove move) {
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [game_id](const QueueItem& item) { return item.offer.game_id == game_id; });
    if (at == m_items.end()) {
        return false;
    }
    switch (move) {
    case QueueMove::Up:
        // At either end the move does nothing, yet the answer is still true: false means only that
        // the game is not queued.
        if (at != m_items.begin()) {
            std::iter_swap(at, at - 1);
        }
        break;
    case QueueMove::Down:
        if (at + 1 != m_items.end()) {
            std::iter_swap(at, at + 1);
        }
        break;
    case QueueMove::First:
        // Rotating keeps the others in order: moving C first in A B C D gives C A B D, where a
        // swap would give C B A D.
        std::rotate(m_items.begin(), at, at + 1);
        break;
    }
    return true;
}

bool DownloadQueue::remove(std::int64_t game_id) {
    return std::erase_if(m_items,
                         [game_id](const QueueItem& item) { return item.offer.game_id == game_id; }) > 0;
}

// The pointer goes into the vector, so adding or removing an item may leave it dangling, and a
// move may put another game behind it. Use it at once and do not store it.
QueueItem* DownloadQueue::find(std::int64_t game_id) {
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [game_id](const QueueItem& item) { return item.offer.game_id == game_id; });
    return at == m_items.end() ? nullptr : &*at;
}

std::vector<std::int64_t> DownloadQueue::to_start(int slots) const {
    // Negative when the slots were lowered below the running count: 1 slot with 2 running gives
    // -1, and nothing starts. With 3 slots and 1 running, the first two waiting items are
    // returned.
    auto free =
        slots - static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const QueueItem& item) {
            return item.state == QueueState::Running;
        }));
    std::vector<std::int64_t> start;
    for (const auto& item : m_items) {
        if (free <= 0) {
            break;
        }
        if (item.state == QueueState::Waiting) {
            start.push_back(item.offer.game_id);
            --free;
        }
    }
    return start;
}

Json DownloadQueue::to_json() const {
    Json items = Json::array();
    for (const auto& item : m_items) {
        items.push_back({{"id", item.offer.game_id},
                         {"state", state_name(item.state)},
                         {"done", item.done},
                         {"reason", item.reason},
                         {"message", item.message},
                         {"offer",
                          {{"version", item.offer.version},
                           {"size", item.offer.size},
                           {"installed_size", item.offer.installed_size},
                           {"signature", item.offer.signature},
                           {"url", item.offer.url}}}});
        // These keys are written for updates alone; an entry without `kind` is read back as a
        // plain package.
        if (item.update) {
            auto& saved = items.back();
            saved["kind"] = "update";
            saved["patches"] = Json::array();
            for (const auto& step : item.patches) {
                saved["patches"].push_back({{"from", step.from},
                                            {"version", step.version},
                                            {"size", step.size},
                                            {"signature", step.signature},
                                            {"url", step.url}});
            }
        }
    }
    return {{"items", std::move(items)}};
}

DownloadQueue DownloadQueue::from_json(const Json& json) {
    DownloadQueue queue;
    if (!json.is_object() || !json.contains("items") || !json.at("items").is_array()) {
        return queue;
    }
    // Item by item: one damaged entry costs that game its place, not the whole queue.
    for (const auto& entry : json.at("items")) {
        try {
            const auto id = entry.at("id").get<std::int64_t>();
            auto offer = read_package_offer(id, entry.at("offer"));
            const auto state = state_named(entry.at("state").get<std::string>());
            // A second entry with the same id is skipped, so the earlier one keeps its place.
            if (id <= 0 || !offer || !state || queue.find(id)) {
                continue;
            }
            // Missing progress or texts fall back to zero and empty, but a value of the wrong type
            // throws and costs the entry.
            QueueItem item{std::move(offer).value(),
                           *state,
                           entry.value("done", std::uint64_t{0}),
                           entry.value("reason", std::string()),
                           entry.value("message", std::string()),
                           false,
                           {}};
            if (item.state == QueueState::Running) {
                item.state = QueueState::Waiting;
            }
            if (entry.value("kind", std::string()) == "update") {
                item.update = true;
                // The item joins the queue only after this loop, so one unreadable patch drops the
                // whole entry instead of leaving an update with a broken chain.
                for (const auto& step : entry.at("patches")) {
                    item.patches.push_back(
                        {step.at("from").get<std::string>(), step.at("version").get<std::string>(),
                         step.at("size").get<std::uint64_t>(), step.at("signature").get<std::string>(),
                         step.at("url").get<std::string>()});
                }
            }
            queue.m_items.push_back(std::move(item));
        } catch (const Json::exception&) {
            continue;
        }
    }
    return queue;
}

} // namespace brambledock::games
