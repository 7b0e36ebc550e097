/*
 * Runs installs, checks, updates and moves on detached threads, and answers the page from the job
 * table and the disk. A transfer registers its job on the caller's thread, so a second request for
 * the game is refused at once. The worker then does the slow part, and its Finish guard frees the
 * game before the outcome reaches the sink. A move marks the game in m_moving instead of a job.
 * m_mutex guards the jobs and m_moving, m_roots_mutex the lists of roots, and neither is taken
 * while the other is held.
 */
#include "games/game_library.h"

#include "common/utf8_path.h"
#include "games/game_move.h"
#include "games/updates/update_folders.h"
#include "platform/files/folder_exchange.h"
#include "platform/os/thread.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <thread>

namespace brambledock::games {

namespace {

using StatusJson = nlohmann::ordered_json;

// An updated game's switch that the last run left half done (Windows switches in two renames)
// is finished before anything looks for the game: the new version was complete before it began.
void finish_interrupted_switches(const std::filesystem::path& root) {
    // A failure is only logged, so a root that cannot be put right does not keep the library from
    // opening.
    if (auto finished = platform::finish_folder_exchanges_in(root); !finished) {
        std::cerr << "games: " << finished.error() << '\n';
    }
}

// Runs `work` on a thread of its own, turning whatever it throws into a failed outcome.
void run_detached(std::function<Outcome()> work, OutcomeSink done) {
    // The thread is detached and cannot be waited for, so `work` must itself hold what it uses:
    // the callers capture a shared_ptr to the library. `done` runs on this thread, not on the one
    // that asked.
    std::thread([work = std::move(work), done = std::move(done)] {
        platform::name_current_thread("game-task");
        Outcome outcome;
        try {
            // The callers' Finish guards live inside `work`, so once it has returned or thrown,
            // the game is free again. A sink may therefore start the next job for the same game
            // from within `done`.
            outcome = work();
        } catch (const std::exception& error) {
            outcome = failure_outcome({FailureKind::Disk, "Erreur inattendue pendant l'installation",
                                       PackageFault::None, error.what()});
        }
        if (done) {
            done(outcome);
        }
    }).detach();
}

} // namespace

Outcome status_outcome(OutcomeStatus status) {
    Outcome outcome;
    outcome.status = status;
    return outcome;
}

Outcome installed_outcome(std::string version, std::uint64_t size) {
    auto outcome = status_outcome(OutcomeStatus::Installed);
    outcome.version = std::move(version);
    outcome.size = size;
    return outcome;
}

Outcome files_outcome(OutcomeStatus status, std::vector<std::string> files) {
    auto outcome = status_outcome(status);
    outcome.files = std::move(files);
    return outcome;
}

Outcome moved_outcome(std::string folder) {
    Outcome outcome;
    outcome.status = OutcomeStatus::Moved;
    outcome.folder = std::move(folder);
    return outcome;
}

Outcome updated_outcome(std::string version, std::string route, std::string notice) {
    auto outcome = status_outcome(OutcomeStatus::Updated);
    outcome.version = std::move(version);
    outcome.route = std::move(route);
    outcome.notice = std::move(notice);
    return outcome;
}

Outcome failed_outcome(std::string reason, std::string message) {
    auto outcome = status_outcome(OutcomeStatus::Failed);
    outcome.reason = std::move(reason);
    outcome.message = std::move(message);
    return outcome;
}

Outcome failure_outcome(const GameFailure& failure) {
    const auto kind = failure.kind;
    // Pausing and cancelling come back as failures, but they are no errors to the page: each gets
    // its own status and the text is dropped. A Space failure, by contrast, gives Failed with the
    // reason "space".
    if (kind == FailureKind::Paused || kind == FailureKind::Cancelled) {
        return status_outcome(kind == FailureKind::Paused ? OutcomeStatus::Paused : OutcomeStatus::Cancelled);
    }
    auto outcome = failed_outcome(std::string(failure_name(kind)), failure.text);
    // For the edge, which words the fault and sends the detail to the error output.
    outcome.fault = failure.fault;
    outcome.detail = failure.detail;
    return outcome;
}

Outcome busy_outcome() {
    return failed_outcome("busy", "");
}

// m_folders reads m_settings.root because the parameter has been moved from by then. This relies
// on m_settings being declared before m_folders in the class.
GameLibrary::GameLibrary(LibrarySettings settings, Launcher launcher)
    : m_settings(std::move(settings)), m_folders(m_settings.root), m_launcher(std::move(launcher)) {
    // Before anything looks for a game: a move the last run left half done ends here.
    if (!m_settings.move_record.empty()) {
        finish_interrupted_move(m_settings.move_record);
    }
    finish_interrupted_switches(m_folders.root());
}

void GameLibrary::set_roots(std::vector<std::filesystem::path> added,
                            std::optional<std::filesystem::path> install_root) {
    // Held while new roots are gone through, so roots() and folders_for() wait instead of pointing
    // at a root whose switch is being finished.
    const std::lock_guard lock(m_roots_mutex);
    // A root this run did not know yet has no update of ours under way.
    for (const auto& root : added) {
        // Only the previous list counts as known: a root dropped by one call and added back by a
        // later one is gone through again.
        if (root != m_folders.root() &&
            std::find(m_added_roots.begin(), m_added_roots.end(), root) == m_added_roots.end()) {
            finish_interrupted_switches(root);
        }
    }
    m_added_roots = std::move(added);
    m_install_root = std::move(install_root);
}

std::vector<std::filesystem::path> GameLibrary::roots() const {
    // The list is handed out as a copy, so callers can walk the disks without holding this lock.
    const std::lock_guard lock(m_roots_mutex);
    std::vector<std::filesystem::path> all{m_folders.root()};
    all.insert(all.end(), m_added_roots.begin(), m_added_roots.end());
    return all;
}

// Asks the disk each time, in separate passes, so an installed copy in any root wins over a
// download in an earlier one. With roots A and B, game 7 installed in B and its state file in A,
// the answer is B. A root that cannot be read counts as not holding the game.
GameFolders GameLibrary::folders_for(std::int64_t game_id) const {
    const auto all = roots();
    for (const auto& root : all) {
        std::error_code error;
        if (std::filesystem::exists(GameFolders(root).game(game_id) / record_file_name, error)) {
            return GameFolders(root);
        }
    }
    for (const auto& root : all) {
        std::error_code error;
        if (std::filesystem::exists(GameFolders(root).partial_state(game_id), error)) {
            return GameFolders(root);
        }
    }
    // roots() has already released this mutex, which one thread cannot take twice.
    const std::lock_guard lock(m_roots_mutex);
    return GameFolders(m_install_root.value_or(m_folders.root()));
}

StatusJson GameLibrary::status() const {
    StatusJson installed = StatusJson::array();
    std::set<std::int64_t> listed;
    const auto all = roots();
    for (const auto& root : all) {
        for (const auto& record : installed_games(GameFolders(root))) {
            // During a move both copies are complete for an instant; the game is listed once.
            if (!listed.insert(record.game_id).second) {
                continue;
            }
            installed.push_back({{"id", record.game_id},
                                 {"version", record.version},
                                 {"size", record.installed_size},
                                 {"launch", record.launch},
                                 {"folder", utf8_text(root)}});
        }
    }
    StatusJson downloads = StatusJson::array();
    // Held to the end, so a job cannot start or finish between the two loops and be listed both as
    // running and as paused.
    const std::lock_guard lock(m_mutex);
    for (const auto& [id, job] : m_jobs) {
        downloads.push_back({{"id", id},
                             {"version", job->version},
                             {"done", job->done.load()},
                             {"total", job->total},
                             {"state", "running"}});
    }
    for (const auto& root : all) {
        const GameFolders folders(root);
        std::error_code error;
        // A root without a .partial folder sets `error` at once and adds nothing; an error midway
        // ends the listing of that root alone.
        for (auto entry = std::filesystem::directory_iterator(folders.partial(), error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            if (entry->path().extension() != ".json") {
                continue;
            }
            // strtoll gives 0 for a name that does not begin with a number: "42.json" is game 42,
            // "notes.json" is skipped. A running download may have its state file here too, hence
            // the look in m_jobs.
            const auto id = std::strtoll(generic_utf8(entry->path().stem()).c_str(), nullptr, 10);
            if (id <= 0 || m_jobs.contains(id)) {
                continue;
            }
            if (const auto paused = paused_download(folders, id)) {
                downloads.push_back({{"id", id},
                                     {"version", paused->version},
                                     {"done", paused->done},
                                     {"total", paused->total},
                                     {"state", "paused"}});
            }
        }
    }
    return {{"installed", std::move(installed)}, {"downloads", std::move(downloads)}};
}

// The caller must hold m_mutex. With no move under way m_moving is empty and equals no id.
bool GameLibrary::busy_locked(std::int64_t game_id) const {
    return m_jobs.contains(game_id) || m_moving == game_id;
}

// Returns null when the game is being installed or moved. The test and the registration share one
// lock, so of two simultaneous requests only one gets a job.
std::shared_ptr<GameLibrary::Job> GameLibrary::start_job(const PackageOffer& offer) {
    // Looked up before the lock, because folders_for() reads the disk and takes the other mutex.
    const auto folders = folders_for(offer.game_id);
    const std::lock_guard lock(m_mutex);
    if (busy_locked(offer.game_id)) {
        return nullptr;
    }
    auto job = std::make_shared<Job>();
    job->version = offer.version;
    job->total = offer.size;
    // A resumed download does not start from zero: with 300 of 1000 bytes on disk, status() shows
    // 300 before any progress arrives.
    job->done = partial_bytes(folders, offer);
    // From here other threads can read the job. Its version and total no longer change, and `done`
    // is atomic because the worker writes it without the lock.
    m_jobs.emplace(offer.game_id, job);
    return job;
}

// The returned sink refers to the job and must not outlive it. The workers hold a shared_ptr of
// their own for this, since finish_job() drops the one in the map.
ProgressSink GameLibrary::counted_by(Job& job, const ProgressSink& on_progress) {
    return [&job, on_progress](const Progress& progress) {
        job.done = progress.done;
        if (on_progress) {
            on_progress(progress);
        }
    };
}

void GameLibrary::finish_job(std::int64_t game_id) {
    const std::lock_guard lock(m_mutex);
    m_jobs.erase(game_id);
}

GameResult<std::pair<DownloadedPackage, release::PackagePromise>>
GameLibrary::fetch(const GameFolders& folders, const PackageOffer& offer, const StopFlag& stop,
                   const ProgressSink& on_progress) const {
    const auto have = partial_bytes(folders, offer);
    // The sizes are unsigned, so min() keeps the remainder at 0 instead of letting it wrap. With
    // 300 of 1000 bytes present, 700 are still to come; with 1200 present, none.
    if (auto space = check_free_space(folders, offer.size - std::min(have, offer.size), offer.installed_size);
        !space) {
        return Error(space.error());
    }
    auto downloaded = download_package(folders, offer, m_settings.transfer, stop, on_progress);
    if (!downloaded) {
        return Error(downloaded.error());
    }
    // The package is handed on only after this check, so what the callers install or repair from
    // has passed verify_package().
    auto promise = verify_package(folders, offer, *downloaded, m_settings.games_pubkey);
    if (!promise) {
        return Error(promise.error());
    }
    return std::pair{std::move(downloaded).value(), std::move(promise).value()};
}

Result<Ok> GameLibrary::install(const PackageOffer& offer, ProgressSink on_progress, OutcomeSink done) {
    // A refusal is returned to the caller and `done` is not called. Once the job exists, the
    // result goes to `done` alone.
    auto job = start_job(offer);
    if (!job) {
        return Error("this game is already being installed");
    }
    run_detached(
        [self = shared_from_this(), offer, job, on_progress = std::move(on_progress)]() -> Outcome {
            // A destructor frees the game on every way out, exceptions included; otherwise a
            // failed install would leave the game busy for the rest of the run.
            const struct Finish {
                GameLibrary& library;
                std::int64_t id;
                ~Finish() { library.finish_job(id); }
            } finish{*self, offer.game_id};
            return self->install_within(self->folders_for(offer.game_id), offer, job->stop,
                                        counted_by(*job, on_progress));
        },
        std::move(done));
    return Ok{};
}

Outcome GameLibrary::install_within(const GameFolders& folders, const PackageOffer& offer,
                                    const StopFlag& stop, const ProgressSink& on_progress,
                                    const SwitchGate& gate) const {
    auto fetched = fetch(folders, offer, stop, on_progress);
    if (!fetched) {
        return failure_outcome(fetched.error());
    }
    // Optional because the gate decides whether and when the install runs. A gate that returns
    // true must have run it, since the result is read right after.
    std::optional<GameResult<InstalledRecord>> installed;
    const auto install = [&] { installed = install_verified(folders, fetched->first, fetched->second); };
    if (!gate) {
        install();
    } else if (!gate(offer.game_id, stop, install)) {
        // Paused, the package stays downloaded: the next attempt only installs it.
        if (stop.load() == StopRequest::Cancel) {
            remove_partial(folders, offer.game_id);
            return status_outcome(OutcomeStatus::Cancelled);
        }
        return status_outcome(OutcomeStatus::Paused);
    }
    // The star opens the optional, then `!` asks whether the install itself failed.
    if (!*installed) {
        return failure_outcome(installed->error());
    }
    return installed_outcome((*installed)->version, (*installed)->installed_size);
}

Result<Ok> GameLibrary::run_transfer(const PackageOffer& shown, TransferWork work, ProgressSink on_progress,
                                     OutcomeSink done) {
    // `shown` gives the id, version and size to display and the starting figure; what is really
    // fetched is up to `work`. The game's job is taken while `work` runs, so a full package has to
    // go through install_within(): install() would be refused.
    auto job = start_job(shown);
    if (!job) {
        return Error("this game is already being installed");
    }
    run_detached(
        [self = shared_from_this(), id = shown.game_id, job, work = std::move(work),
         on_progress = std::move(on_progress)]() -> Outcome {
            const struct Finish {
                GameLibrary& library;
                std::int64_t id;
                ~Finish() { library.finish_job(id); }
            } finish{*self, id};
            return work(job->stop, counted_by(*job, on_progress));
        },
        std::move(done));
    return Ok{};
}

Result<Ok> GameLibrary::verify(std::int64_t game_id, const std::optional<PackageOffer>& offer,
                               ProgressSink on_progress, OutcomeSink done) {
    // Without an offer the job stays out of m_jobs: status() does not list the check, and pause()
    // and cancel() do not reach it. With one, it is registered as an install is, because a
    // download may follow.
    auto job = offer ? start_job(*offer) : std::make_shared<Job>();
    if (!job) {
        return Error("this game is already being installed");
    }
    run_detached(
        [self = shared_from_this(), game_id, offer, job, on_progress = std::move(on_progress)]() -> Outcome {
            const struct Finish {
                GameLibrary& library;
                std::int64_t id;
                // False when no job was registered: finish_job() would then erase one that belongs
                // to another task on the same game.
                bool active;
                ~Finish() {
                    if (active) {
                        library.finish_job(id);
                    }
                }
            } finish{*self, game_id, offer.has_value()};
            const auto folders = self->folders_for(game_id);
            const auto changed = changed_files(folders, game_id);
            if (!changed) {
                return failure_outcome(changed.error());
            }
            // The files are checked before any download, so an intact game costs no transfer even
            // with an offer.
            if (changed->empty()) {
                return status_outcome(OutcomeStatus::Intact);
            }
            if (!offer) {
                return files_outcome(OutcomeStatus::Damaged, *changed);
            }
            auto fetched = self->fetch(folders, *offer, job->stop, counted_by(*job, on_progress));
            if (!fetched) {
                return failure_outcome(fetched.error());
            }
            const auto& promise = fetched->second;
            const auto installed = read_record(folders.game(game_id));
            // Putting back single files only works within one version: with 1.2 installed and 1.3
            // in the package, it would leave a mix of both. The version compared is the one
            // verify_package() returned, not the offer's.
            if (!installed || installed->version != promise.version) {
                // Another version is offered now: installing it replaces every file.
                auto replaced = install_verified(folders, fetched->first, promise);
                return replaced ? files_outcome(OutcomeStatus::Repaired, *changed)
                                : failure_outcome(replaced.error());
            }
            auto repaired = repair_from(folders, fetched->first, promise, *changed);
            return repaired ? files_outcome(OutcomeStatus::Repaired, *changed)
                            : failure_outcome(repaired.error());
        },
        std::move(done));
    return Ok{};
}

Result<Ok> GameLibrary::pause(std::int64_t game_id) {
    const std::lock_guard lock(m_mutex);
    const auto job = m_jobs.find(game_id);
    if (job == m_jobs.end()) {
        return Error("no download of this game is under way");
    }
    // Only raises the flag. The game stays listed as running, and busy, until the worker has
    // ended.
    job->second->stop.request(StopRequest::Pause);
    return Ok{};
}

Result<Ok> GameLibrary::cancel(std::int64_t game_id) {
    const auto folders = folders_for(game_id);
    const std::lock_guard lock(m_mutex);
    const auto job = m_jobs.find(game_id);
    if (job != m_jobs.end()) {
        // A running job is only asked to stop, since its thread may still be using the files. With
        // no job they are removed here, under the lock, so start_job() cannot register a download
        // of them meanwhile.
        job->second->stop.request(StopRequest::Cancel);
    } else {
        remove_partial(folders, game_id);
        remove_update_leftovers(folders, game_id);
    }
    return Ok{};
}

GameResult<Ok> GameLibrary::launch(std::int64_t game_id) const {
    const auto folders = folders_for(game_id);
    const auto program = launch_path(folders, game_id);
    if (!program) {
        return Error(program.error());
    }
    // The launcher's own words go into the detail, and the player reads the fixed French text.
    if (auto started = m_launcher(game_id, *program, folders.game(game_id)); !started) {
        return Error(GameFailure{FailureKind::Package, "Le jeu n'a pas pu être lancé", PackageFault::None,
                                 started.error()});
    }
    return Ok{};
}

GameResult<Ok> GameLibrary::uninstall(std::int64_t game_id) {
    {
        const std::lock_guard lock(m_mutex);
        // busy_locked() would answer for both cases at once; they are told apart here to give the
        // player the right reason.
        if (m_jobs.contains(game_id)) {
            return failure(FailureKind::Package, "Ce jeu est en cours d'installation");
        }
        if (m_moving == game_id) {
            return failure(FailureKind::Package, "Ce jeu est en cours de déplacement");
        }
    }
    // Qualified because the member of the same name hides the free function.
    return games::uninstall(folders_for(game_id), game_id);
}

GameResult<std::filesystem::path> GameLibrary::folder_of(std::int64_t game_id) const {
    const auto folders = folders_for(game_id);
    // folders_for() names a root even for a game that is nowhere, so the record has to show that
    // it is installed there.
    if (!read_record(folders.game(game_id))) {
        return failure(FailureKind::Package, "Ce jeu n'est pas installé");
    }
    return folders.game(game_id);
}

Result<Ok> GameLibrary::move(std::int64_t game_id, const std::filesystem::path& to_root, OutcomeSink done) {
    if (m_settings.move_record.empty()) {
        return Error("Les jeux ne peuvent pas être déplacés ici");
    }
    const auto all = roots();
    // Paths are compared as written, not on disk: another spelling of a library folder is refused.
    if (std::find(all.begin(), all.end(), to_root) == all.end()) {
        return Error("Ce dossier n'est pas un dossier de bibliothèque");
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_moving) {
            return Error("Un autre jeu est en cours de déplacement");
        }
        if (m_jobs.contains(game_id)) {
            return Error("Ce jeu est en cours d'installation");
        }
        // Set on the caller's thread, before the worker exists, so a second request is refused at
        // once. It keeps installs off this game, while other games can still be installed.
        m_moving = game_id;
    }
    run_detached(
        [self = shared_from_this(), game_id, to = GameFolders(to_root)]() -> Outcome {
            const struct Finish {
                GameLibrary& library;
                ~Finish() {
                    const std::lock_guard lock(library.m_mutex);
                    library.m_moving.reset();
                }
            } finish{*self};
            auto moved = move_game(self->m_settings.move_record, self->folders_for(game_id), to, game_id);
            return moved ? moved_outcome(utf8_text(to.root())) : failure_outcome(moved.error());
        },
        std::move(done));
    return Ok{};
}

} // namespace brambledock::games
