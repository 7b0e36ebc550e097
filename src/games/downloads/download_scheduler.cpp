/*
 * Keeps a saved queue of downloads moving through a limited number of transfer slots. Requests
 * change the queue under m_mutex and save it; pump then marks the items whose turn it is as
 * running and hands them to the library or the updater. Their callbacks come back through
 * on_progress and on_outcome, and an outcome frees a slot and pumps again. The mutex is not
 * recursive, so pump, start_item and listeners' callbacks run with it released. start reads the
 * saved queue, so it belongs before other requests.
 */
#include "games/downloads/download_scheduler.h"

#include "games/updates/update_folders.h"
#include "platform/files/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace brambledock::games {

namespace {

// Shortest gap between saves caused by progress alone; changes to the queue itself are saved at
// once.
constexpr auto progress_save_interval = std::chrono::seconds(2);

// A file that cannot be opened gives an empty queue, as on a first run. The last argument of parse
// turns exceptions off, so broken text gives a discarded value for from_json instead of a throw
// out of start.
DownloadQueue read_queue(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return DownloadQueue::from_json(nlohmann::json::parse(text.str(), nullptr, false));
}

} // namespace

// Nothing is read or started here. The slot count is forced into range: 0 becomes 1 and 7 becomes
// 3.
DownloadScheduler::DownloadScheduler(std::shared_ptr<GameLibrary> library, std::filesystem::path queue_file,
                                     int slots)
    : m_library(std::move(library)), m_file(std::move(queue_file)), m_slots(std::clamp(slots, 1, 3)) {
}

void DownloadScheduler::set_updater(UpdateStarter updater) {
    const std::lock_guard lock(m_mutex);
    m_updater = std::move(updater);
}

// Measures the partial files instead of trusting the figure in the item. For an update, the bytes
// of its patches and of the full package are added together. The callers hold m_mutex, so this
// must not lock it.
std::uint64_t DownloadScheduler::downloaded(const QueueItem& item) const {
    const auto folders = m_library->folders_for(item.offer.game_id);
    return item.update
               ? update_partial_bytes(folders, item.update_offer()) + partial_bytes(folders, item.offer)
               : partial_bytes(folders, item.offer);
}

void DownloadScheduler::start() {
    // Done before the queue is read and pumped, so no transfer started from here is yet working in
    // these folders.
    for (const auto& root : m_library->roots()) {
        tidy_interrupted_updates(GameFolders(root));
    }
    {
        const std::lock_guard lock(m_mutex);
        platform::remove_abandoned_replacements(m_file);
        m_queue = read_queue(m_file);
        for (const auto& item : m_queue.items()) {
            // What the partial file holds is the truth; the saved figure may be two seconds old.
            m_queue.find(item.offer.game_id)->done = downloaded(item);
        }
    }
    pump();
}

void DownloadScheduler::add(const PackageOffer& offer, ProgressSink on_progress, OutcomeSink done) {
    QueueItem wanted;
    wanted.offer = offer;
    enqueue(wanted, std::move(on_progress), std::move(done));
}

void DownloadScheduler::add_update(const UpdateOffer& offer, ProgressSink on_progress, OutcomeSink done) {
    QueueItem wanted;
    wanted.offer = offer.package;
    wanted.update = true;
    wanted.patches = offer.patches;
    enqueue(wanted, std::move(on_progress), std::move(done));
}

// Common path of installs and updates. A running item is left untouched and the new caller gets a
// refusal; otherwise the item is added or renewed, its listeners are replaced, and pump starts it
// if a slot is free.
void DownloadScheduler::enqueue(const QueueItem& wanted, ProgressSink on_progress, OutcomeSink done) {
    const auto& offer = wanted.offer;
    {
        std::unique_lock lock(m_mutex);
        if (const auto* item = m_queue.find(offer.game_id); item && item->state == QueueState::Running) {
            // The callback runs unlocked because it may call back into the scheduler.
            lock.unlock();
            if (done) {
                done(item->update && wanted.update
                         ? failed_outcome("busy", "Ce jeu est déjà en cours de mise à jour")
                         : busy_outcome());
            }
            return;
        }
        if (wanted.update) {
            m_queue.add_update(wanted.update_offer());
        } else {
            m_queue.add(offer);
        }
        // Looked up again, since the first search may have found nothing before the item was
        // added.
        auto* item = m_queue.find(offer.game_id);
        item->done = downloaded(*item);
        if (auto old = m_listeners.find(offer.game_id); old != m_listeners.end() && old->second.done) {
            // A call that waited on the item before (it was paused while waiting) is over.
            auto previous = std::move(old->second.done);
            m_listeners.erase(old);
            lock.unlock();
            previous(status_outcome(OutcomeStatus::Paused));
            lock.lock();
        }
        m_listeners[offer.game_id] = {std::move(on_progress), std::move(done)};
        save_locked();
    }
    pump();
}

// A running item is paused by the library and changes state only when its outcome reaches
// on_outcome. A waiting one holds no slot, so it is marked and answered here without a pump. One
// already paused or failed stays as it is and the call succeeds.
Result<Ok> DownloadScheduler::pause(std::int64_t game_id) {
    std::unique_lock lock(m_mutex);
    auto* item = m_queue.find(game_id);
    if (!item) {
        return Error("no download of this game is under way");
    }
    if (item->state == QueueState::Running) {
        lock.unlock();
        return m_library->pause(game_id); // the outcome marks the item
    }
    if (item->state == QueueState::Waiting) {
        item->state = QueueState::Paused;
        save_locked();
        answer(game_id, status_outcome(OutcomeStatus::Paused), lock);
    }
    return Ok{};
}

Result<Ok> DownloadScheduler::cancel(std::int64_t game_id) {
    std::unique_lock lock(m_mutex);
    const auto* item = m_queue.find(game_id);
    if (item && item->state == QueueState::Running) {
        lock.unlock();
        return m_library->cancel(game_id); // the outcome takes it out
    }
    // Taken out of the queue before the library removes the files, so that a pump on another
    // thread cannot start the game in between. The library is asked even when the game was not
    // queued, and its result is the one returned.
    m_queue.remove(game_id);
    save_locked();
    lock.unlock();
    auto removed = m_library->cancel(game_id);
    lock.lock();
    answer(game_id, status_outcome(OutcomeStatus::Cancelled), lock);
    return removed;
}

Result<Ok> DownloadScheduler::move(std::int64_t game_id, QueueMove move) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_queue.move(game_id, move)) {
            return Error("this game is not in the download queue");
        }
        save_locked();
    }
    pump();
    return Ok{};
}

// Lowering the count stops no running transfer; the new limit counts when pump next picks items.
void DownloadScheduler::set_slots(int slots) {
    {
        const std::lock_guard lock(m_mutex);
        m_slots = std::clamp(slots, 1, 3);
    }
    pump();
}

nlohmann::ordered_json DownloadScheduler::snapshot() const {
    const std::lock_guard lock(m_mutex);
    auto items = nlohmann::ordered_json::array();
    for (const auto& item : m_queue.items()) {
        // The speed is looked up separately because it is not part of the saved item; it reads 0
        // unless the item is running and has reported one.
        const auto speed = m_speed.find(item.offer.game_id);
        items.push_back({{"id", item.offer.game_id},
                         {"version", item.offer.version},
                         {"kind", item.update ? "update" : "install"},
                         {"state", state_name(item.state)},
                         {"done", item.done},
                         {"total", item.total()},
                         {"bytesPerSecond",
                          item.state == QueueState::Running && speed != m_speed.end() ? speed->second : 0.0},
                         {"reason", item.reason},
                         {"message", item.message}});
    }
    return {{"items", std::move(items)}};
}

// Works in two steps: pick and mark under the lock, then start from copies without it. With two
// slots, item 1 paused, 2 running and 3 waiting, only 3 is picked.
void DownloadScheduler::pump() {
    std::vector<QueueItem> starting;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto id : m_queue.to_start(m_slots)) {
            auto* item = m_queue.find(id);
            // Marked under the same lock that picked it, so two pumps at once cannot both start
            // this item.
            item->state = QueueState::Running;
            starting.push_back(*item);
        }
        // Also ends the chain in which an outcome delivered during a start pumps again.
        if (starting.empty()) {
            return;
        }
        save_locked();
    }
    for (const auto& item : starting) {
        const auto id = item.offer.game_id;
        if (auto started = start_item(item); !started) {
            // A check of the same game's files holds it: the player tries again once it ends.
            const std::lock_guard lock(m_mutex);
            if (auto* failed = m_queue.find(id)) {
                failed->state = QueueState::Failed;
                const auto busy = busy_outcome();
                failed->reason = busy.reason;
                failed->message = busy.message;
            }
            save_locked();
        }
    }
}

// Call without m_mutex: the updater is read under it, and done may run before this returns, which
// locks it in on_outcome. The scheduler must be owned by a shared_ptr, or shared_from_this throws.
Result<Ok> DownloadScheduler::start_item(const QueueItem& item) {
    const auto id = item.offer.game_id;
    const std::weak_ptr<DownloadScheduler> weak = weak_from_this();
    // Progress holds only a weak reference and is dropped once the scheduler is gone; done holds a
    // strong one, so the scheduler lives until the outcome can be recorded.
    ProgressSink progress = [weak, id](const Progress& reached) {
        if (const auto self = weak.lock()) {
            self->on_progress(id, reached);
        }
    };
    OutcomeSink done = [self = shared_from_this(), id](const Outcome& outcome) {
        self->on_outcome(id, outcome);
    };
    if (!item.update) {
        return m_library->install(item.offer, std::move(progress), std::move(done));
    }
    // Copied under the lock and called outside it, so set_updater can replace it meanwhile.
    UpdateStarter updater;
    {
        const std::lock_guard lock(m_mutex);
        updater = m_updater;
    }
    if (!updater) {
        done(failed_outcome("package", "Cette version du programme ne peut pas mettre à jour les jeux"));
        // Success, although the update failed: done has already recorded the reason, and an error
        // here would make pump overwrite it with the busy one.
        return Ok{};
    }
    return updater(item.update_offer(), std::move(progress), std::move(done));
}

void DownloadScheduler::on_progress(std::int64_t game_id, const Progress& progress) {
    ProgressSink forward;
    {
        const std::lock_guard lock(m_mutex);
        if (auto* item = m_queue.find(game_id)) {
            item->done = progress.done;
        }
        m_speed[game_id] = progress.bytes_per_second;
        if (const auto listeners = m_listeners.find(game_id); listeners != m_listeners.end()) {
            // Copied, because the listeners' entry may be erased as soon as the lock is released.
            forward = listeners->second.progress;
        }
        // Every save resets m_last_save. After one at 0 s, reports at 0.5, 1 and 1.5 s write
        // nothing and the one at 2 s does.
        if (std::chrono::steady_clock::now() - m_last_save >= progress_save_interval) {
            save_locked();
        }
    }
    if (forward) {
        forward(progress);
    }
}

// A paused or failed item keeps its place, with its size measured again from disk; any other
// outcome removes it. The queue is saved before the listener is answered, and pump comes last,
// when the slot is free.
void DownloadScheduler::on_outcome(std::int64_t game_id, const Outcome& outcome) {
    {
        std::unique_lock lock(m_mutex);
        m_speed.erase(game_id);
        auto* item = m_queue.find(game_id);
        if (item && outcome.status == OutcomeStatus::Paused) {
            item->state = QueueState::Paused;
            item->done = downloaded(*item);
        } else if (item && outcome.status == OutcomeStatus::Failed) {
            item->state = QueueState::Failed;
            item->reason = outcome.reason;
            item->message = outcome.message;
            item->done = downloaded(*item);
        } else {
            m_queue.remove(game_id);
        }
        save_locked();
        answer(game_id, outcome, lock);
    }
    pump();
}

// Expects the lock held and returns with it held, but releases it around the callback. Pointers
// into the queue obtained earlier may be stale afterwards.
void DownloadScheduler::answer(std::int64_t game_id, const Outcome& outcome,
                               std::unique_lock<std::mutex>& lock) {
    const auto listeners = m_listeners.find(game_id);
    if (listeners == m_listeners.end()) {
        return;
    }
    // Moved out and erased before unlocking, so no other thread can answer the same listener
    // twice.
    auto done = std::move(listeners->second.done);
    m_listeners.erase(listeners);
    lock.unlock();
    if (done) {
        done(outcome);
    }
    lock.lock();
}

// Call with m_mutex held, which keeps writes one after another and each of them a picture of a
// single moment.
void DownloadScheduler::save_locked() {
    // Set even if the write then fails, so a bad disk is not tried again at every progress report.
    m_last_save = std::chrono::steady_clock::now();
    const auto text = m_queue.to_json().dump() + "\n";
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // Best effort: a queue that cannot be written still runs; it is only not remembered.
    (void)platform::replace_file_atomically(
        m_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&text](platform::NewFile& out) {
            return out.write(std::as_bytes(std::span(text.data(), text.size())));
        });
}

} // namespace brambledock::games
