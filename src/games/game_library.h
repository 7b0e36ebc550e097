// The player's games as the page sees them: installed ones, downloads under way or paused,
// and the actions on them. One installation per game at a time, each on a thread of its own
// (a download has no time limit and must not hold a worker of the bridge's pool).
#pragma once

#include "games/package_download.h"
#include "games/package_install.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace brambledock::games {

struct LibrarySettings {
    std::filesystem::path root; // "<data folder>/games"
    TransferSettings transfer;
    std::string games_pubkey; // Base64 of the minisign public-key text
};

// How an installation or a check ended: {"status": "installed" | "paused" | "cancelled" |
// "failed" | "intact" | "repaired", "reason": kind, "message": French text}.
using Outcome = nlohmann::ordered_json;
using OutcomeSink = std::function<void(const Outcome&)>;
// Starts a game's program detached from the store, in a working folder.
using Launcher = std::function<Result<Ok>(std::int64_t game_id, const std::filesystem::path& program,
                                          const std::filesystem::path& folder)>;

class GameLibrary : public std::enable_shared_from_this<GameLibrary> {
public:
    GameLibrary(LibrarySettings settings, Launcher launcher);

    // {"installed": [{"id", "version", "size", "launch"}], "downloads": [{"id", "version",
    // "done", "total", "state": "running" | "paused"}]}.
    nlohmann::ordered_json status() const;

    // Installs (or resumes) the offered package on a thread of its own; `done` receives the
    // outcome once. Refuses a second installation of the same game while one runs.
    Result<Ok> install(const PackageOffer& offer, ProgressSink on_progress, OutcomeSink done);
    // Checks the installed files; with an offer, downloads the package again and puts back
    // what differs.
    Result<Ok> verify(std::int64_t game_id, const std::optional<PackageOffer>& offer,
                      ProgressSink on_progress, OutcomeSink done);
    Result<Ok> pause(std::int64_t game_id);
    // Stops a running download and removes what it wrote; a paused one is removed at once.
    Result<Ok> cancel(std::int64_t game_id);
    GameResult<Ok> launch(std::int64_t game_id) const;
    GameResult<Ok> uninstall(std::int64_t game_id);
    GameResult<std::filesystem::path> folder_of(std::int64_t game_id) const;
    [[nodiscard]] const GameFolders& folders() const { return m_folders; }
    [[nodiscard]] const LibrarySettings& settings() const { return m_settings; }
    [[nodiscard]] const std::shared_ptr<BandwidthLimit>& bandwidth_limit() const {
        return m_settings.transfer.limit;
    }

private:
    struct Job {
        std::string version;
        std::atomic<std::uint64_t> done{0};
        std::uint64_t total = 0;
        StopFlag stop;
    };
    std::shared_ptr<Job> start_job(const PackageOffer& offer);
    void finish_job(std::int64_t game_id);
    // Download, space and signature: what installing and repairing share.
    GameResult<std::pair<DownloadedPackage, release::PackagePromise>>
    fetch(const PackageOffer& offer, Job& job, const ProgressSink& on_progress) const;

    LibrarySettings m_settings;
    GameFolders m_folders;
    Launcher m_launcher;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<Job>> m_jobs;
};

// {"status": "failed", "reason": "signature", "message": "..."} and the like.
Outcome failure_outcome(const GameFailure& failure);

} // namespace brambledock::games
