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
#include <optional>
#include <vector>

namespace brambledock::games {

struct LibrarySettings {
    std::filesystem::path root; // "<data folder>/games"
    TransferSettings transfer;
    std::string games_pubkey;          // Base64 of the minisign public-key text
    std::filesystem::path move_record; // "<data folder>/game-move.json"; empty: no moves
};

// How an installation or a check ended.
enum class OutcomeStatus { Installed, Paused, Cancelled, Failed, Intact, Damaged, Repaired, Moved, Updated };
struct Outcome {
    OutcomeStatus status = OutcomeStatus::Failed;
    // Failed: the kind ("network", "busy"…), its text, and for the edge the package's fault
    // and what the system said.
    std::string reason;
    std::string message;
    PackageFault fault = PackageFault::None;
    std::string detail;
    // Installed: what is installed now.
    std::string version;
    std::uint64_t size = 0;
    // Damaged or repaired: the files that differed.
    std::vector<std::string> files;
    // Moved: the library folder the game is in now.
    std::string folder;
    // Updated (with `version`): the way it came ("patches" or "package") and, when the
    // package came instead of the patches, why.
    std::string route;
    std::string notice;

    bool operator==(const Outcome&) const = default;
};
using OutcomeSink = std::function<void(const Outcome&)>;
// A transfer's work, run as the game's one job: `stop` is what pause and cancel reach,
// `on_progress` feeds the job's figures as well as the caller's sink.
// Runs `work` (the switch to a new version) once the game may be switched: not while it
// runs, and with its start held off meanwhile. False when `stop` was asked first.
using SwitchGate =
    std::function<bool(std::int64_t game_id, const StopFlag& stop, const std::function<void()>& work)>;
using TransferWork = std::function<Outcome(const StopFlag& stop, const ProgressSink& on_progress)>;
// Starts a game's program detached from the store, in a working folder.
using Launcher = std::function<Result<Ok>(std::int64_t game_id, const std::filesystem::path& program,
                                          const std::filesystem::path& folder)>;

class GameLibrary : public std::enable_shared_from_this<GameLibrary> {
public:
    GameLibrary(LibrarySettings settings, Launcher launcher);

    // {"installed": [{"id", "version", "size", "launch", "folder"}], "downloads": [{"id", "version",
    // "done", "total", "state": "running" | "paused"}]}.
    nlohmann::ordered_json status() const;

    // Installs (or resumes) the offered package on a thread of its own; `done` receives the
    // outcome once. Refuses a second installation of the same game while one runs.
    Result<Ok> install(const PackageOffer& offer, ProgressSink on_progress, OutcomeSink done);
    // Checks the installed files; with an offer, downloads the package again and puts back
    // what differs.
    Result<Ok> verify(std::int64_t game_id, const std::optional<PackageOffer>& offer,
                      ProgressSink on_progress, OutcomeSink done);
    // Runs `work` as the game's transfer (an update), on a thread of its own, with the rules of
    // installs: one per game, listed by status(), paused and cancelled as one.
    Result<Ok> run_transfer(const PackageOffer& shown, TransferWork work, ProgressSink on_progress,
                            OutcomeSink done);
    // Downloads and installs the package within a running transfer (an update's full-package
    // route, through `gate` when given); the files the game wrote are carried into the new copy.
    Outcome install_within(const GameFolders& folders, const PackageOffer& offer, const StopFlag& stop,
                           const ProgressSink& on_progress, const SwitchGate& gate = nullptr) const;
    Result<Ok> pause(std::int64_t game_id);
    // Stops a running download and removes what it wrote (an update's too: the installed
    // version stays); a paused one is removed at once.
    Result<Ok> cancel(std::int64_t game_id);
    GameResult<Ok> launch(std::int64_t game_id) const;
    GameResult<Ok> uninstall(std::int64_t game_id);
    GameResult<std::filesystem::path> folder_of(std::int64_t game_id) const;
    // The default games folder, "<data>/games".
    [[nodiscard]] const GameFolders& folders() const { return m_folders; }

    // The games roots beyond the default, and the one new installs go to (none: the default).
    void set_roots(std::vector<std::filesystem::path> added,
                   std::optional<std::filesystem::path> install_root);
    [[nodiscard]] std::vector<std::filesystem::path> roots() const; // the default first
    // Where a game is: the root holding it installed, else the one holding its download,
    // else the one new installs go to.
    [[nodiscard]] GameFolders folders_for(std::int64_t game_id) const;
    // Moves an installed game to another root (one of roots()) on a thread of its own;
    // `done` gets {"status": "moved"} or a failure.
    Result<Ok> move(std::int64_t game_id, const std::filesystem::path& to_root, OutcomeSink done);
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
    // The job's figure follows the progress, then the caller's sink gets it.
    static ProgressSink counted_by(Job& job, const ProgressSink& on_progress);
    void finish_job(std::int64_t game_id);
    // Download, space and signature: what installing and repairing share.
    GameResult<std::pair<DownloadedPackage, release::PackagePromise>>
    fetch(const GameFolders& folders, const PackageOffer& offer, const StopFlag& stop,
          const ProgressSink& on_progress) const;
    [[nodiscard]] bool busy_locked(std::int64_t game_id) const;

    LibrarySettings m_settings;
    GameFolders m_folders;
    Launcher m_launcher;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<Job>> m_jobs;
    std::optional<std::int64_t> m_moving; // one move at a time: it has one record
    mutable std::mutex m_roots_mutex;
    std::vector<std::filesystem::path> m_added_roots;
    std::optional<std::filesystem::path> m_install_root;
};

// An outcome with nothing more than its status (paused, cancelled, intact), an installation's,
// and a check's with the files that differed.
Outcome status_outcome(OutcomeStatus status);
Outcome installed_outcome(std::string version, std::uint64_t size);
Outcome files_outcome(OutcomeStatus status, std::vector<std::string> files);
// A move's, with the library folder the game is in now.
Outcome moved_outcome(std::string folder);
// An update's, with the version installed now and the way it came.
Outcome updated_outcome(std::string version, std::string route, std::string notice = {});
// A failure with its kind ("network"…) and text.
Outcome failed_outcome(std::string reason, std::string message);

// Failed with the failure's kind, text, fault and detail; paused and cancelled as such.
Outcome failure_outcome(const GameFailure& failure);

// Failed because an installation of the game is already under way (reason "busy").
Outcome busy_outcome();

} // namespace brambledock::games
