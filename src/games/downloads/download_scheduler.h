// Runs the download queue: starts the first waiting items as transfer slots free up, keeps
// the queue in "<data>/downloads.json" after every change (and the progress every two
// seconds), and picks it up again when the program starts. The page's install call waits
// for its item: it gets the item's progress and, once the item stops (installed, paused,
// cancelled or failed), its outcome. A failed item stays in the queue with its reason.
// Updates wait in the same queue and take the same slots; the updater runs them.
#pragma once

#include "games/downloads/download_queue.h"
#include "games/game_library.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace brambledock::games {

// Starts an update as the game's transfer (GameLibrary::run_transfer); refused while the
// game has one already.
using UpdateStarter = std::function<Result<Ok>(const UpdateOffer&, ProgressSink, OutcomeSink)>;

class DownloadScheduler : public std::enable_shared_from_this<DownloadScheduler> {
public:
    DownloadScheduler(std::shared_ptr<GameLibrary> library, std::filesystem::path queue_file, int slots);

    // Without one, an update waits until it fails with the reason that this build cannot update.
    void set_updater(UpdateStarter updater);

    // Finishes what a crash left of an update's switch, reads the queue left by the last run
    // and starts what waits.
    void start();

    // Queues the offer (or puts a queued game back to waiting with a fresh one). A game whose
    // transfer runs already answers "busy" at once.
    void add(const PackageOffer& offer, ProgressSink on_progress, OutcomeSink done);
    void add_update(const UpdateOffer& offer, ProgressSink on_progress, OutcomeSink done);
    Result<Ok> pause(std::int64_t game_id);
    // Takes the game out of the queue and removes what it downloaded.
    Result<Ok> cancel(std::int64_t game_id);
    Result<Ok> move(std::int64_t game_id, QueueMove move);
    // 1 to 3 transfers at once; more free slots start waiting items at once.
    void set_slots(int slots);

    // {"items": [{"id", "version", "kind": "install" | "update", "state", "done", "total",
    // "bytesPerSecond", "reason", "message"}]}
    [[nodiscard]] nlohmann::ordered_json snapshot() const;

private:
    struct Listeners {
        ProgressSink progress;
        OutcomeSink done;
    };
    void enqueue(const QueueItem& wanted, ProgressSink on_progress, OutcomeSink done);
    void pump();
    Result<Ok> start_item(const QueueItem& item);
    [[nodiscard]] std::uint64_t downloaded(const QueueItem& item) const;
    void on_progress(std::int64_t game_id, const Progress& progress);
    void on_outcome(std::int64_t game_id, const Outcome& outcome);
    void answer(std::int64_t game_id, const Outcome& outcome, std::unique_lock<std::mutex>& lock);
    void save_locked();

    std::shared_ptr<GameLibrary> m_library;
    UpdateStarter m_updater;
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    DownloadQueue m_queue;
    int m_slots;
    std::map<std::int64_t, Listeners> m_listeners;
    std::map<std::int64_t, double> m_speed;
    std::chrono::steady_clock::time_point m_last_save{};
};

} // namespace brambledock::games
