/*
 * Starts games, follows each on a detached thread and keeps its play record on disk. launch claims
 * the game, opens a session and starts watch, which saves a fresh sight at each interval and, at
 * the end, wakes the waiters and calls ended to close the session. One mutex, m_mutex, guards the
 * records, running states and holds, while each Watched has its own mutex for its end flag, so
 * waiting on a game does not block the rest. notify takes m_mutex itself and must be called
 * without it; entry and save expect it held.
 */
#include "play/play_sessions.h"

#include "common/utf8_path.h"
#include "platform/files/files.h"
#include "platform/game/game_process.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace brambledock::play {

// Shared by m_watched, the watching thread and whoever waits out a grace, so it outlives its
// removal from the map. `ended` is read and written under this struct's mutex.
struct PlaySessions::Watched {
    std::shared_ptr<platform::GameProcess> process;
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

namespace {

std::filesystem::path record_path(const std::filesystem::path& folder, std::int64_t game_id) {
    return folder / (std::to_string(game_id) + ".json");
}

std::optional<PlayRecord> read_record_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // Parses without exceptions. Text that is not JSON becomes null and so an empty record: the
    // game is still listed, with 0 seconds. Only a file that cannot be opened gives nothing.
    auto json = nlohmann::json::parse(file, nullptr, false);
    return record_from_json(json.is_discarded() ? nlohmann::json() : json);
}

} // namespace

PlaySessions::PlaySessions(PlayOptions options) : m_options(std::move(options)) {
    std::error_code error;
    // The error_code forms make a missing or unreadable folder end the loop instead of throwing,
    // which leaves no records on a first run.
    for (auto entry = std::filesystem::directory_iterator(m_options.records, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (entry->path().extension() != ".json") {
            continue;
        }
        // A stem that does not begin with a number converts to 0 and is skipped by the `id > 0`
        // test.
        const auto id = std::strtoll(generic_utf8(entry->path().stem()).c_str(), nullptr, 10);
        auto record = id > 0 ? read_record_file(entry->path()) : std::nullopt;
        if (!record) {
            continue;
        }
        // Read before the close, which empties `open`. Only records changed here are written back.
        const bool abandoned = record->open.has_value();
        close_abandoned(*record);
        m_records[id] = std::move(*record);
        if (abandoned) {
            save(id);
        }
    }
}

std::int64_t PlaySessions::now() const {
    if (m_options.now) {
        return m_options.now();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<Ok> PlaySessions::launch(std::int64_t game_id, const std::filesystem::path& program,
                                const std::filesystem::path& folder) {
    auto watched = std::make_shared<Watched>();
    {
        const std::lock_guard lock(m_mutex);
        if (m_quit) {
            return Error("la boutique se ferme");
        }
        if (m_held.contains(game_id)) {
            return Error("ce jeu est en cours de mise à jour");
        }
        if (!m_running.claim(game_id)) {
            return Error("ce jeu est déjà en cours");
        }
        auto started = platform::GameProcess::start(program, {}, folder);
        if (!started) {
            // Gives the claim back, or the game would count as running and refuse later launches.
            // No record exists yet, because one is created only after a successful start.
            m_running.ended(game_id);
            return Error(started.error());
        }
        watched->process = std::move(started).value();
        m_watched[game_id] = watched;
        begin_session(m_records[game_id], now());
        save(game_id);
    }
    // Outside the lock, since notify takes it again, and before the thread starts, so listeners
    // hear of the start ahead of the end. The thread's shared_from_this keeps this object alive
    // while it watches, and requires it to be owned by a shared_ptr.
    notify(game_id);
    std::thread([self = shared_from_this(), game_id, watched] { self->watch(game_id, watched); }).detach();
    return Ok{};
}

void PlaySessions::watch(std::int64_t game_id, std::shared_ptr<Watched> watched) {
    while (!watched->process->wait_for_end(m_options.seen_interval)) {
        const std::lock_guard lock(m_mutex);
        // After quit has closed the session this changes nothing, as mark_seen only touches an
        // open one.
        mark_seen(m_records[game_id], now());
        save(game_id);
    }
    {
        // Set under the mutex so that a waiter which has just tested the flag cannot miss the
        // notification.
        const std::lock_guard lock(watched->mutex);
        watched->ended = true;
    }
    watched->changed.notify_all();
    ended(game_id);
}

void PlaySessions::ended(std::int64_t game_id) {
    {
        const std::lock_guard lock(m_mutex);
        m_running.ended(game_id);
        m_watched.erase(game_id);
        end_session(m_records[game_id], now());
        save(game_id);
    }
    m_ended.notify_all();
    notify(game_id);
}

bool PlaySessions::run_when_ended(std::int64_t game_id, std::stop_token stop,
                                  const std::function<void()>& work) {
    {
        std::unique_lock lock(m_mutex);
        // False means the stop came while the game still had a running state. On success the hold
        // is added under the same lock, leaving no gap in which a launch could claim the game.
        if (!m_ended.wait(lock, stop, [&] { return !m_running.state(game_id).has_value(); })) {
            return false;
        }
        m_held.insert(game_id);
    }
    // Lifts the hold even when `work` throws. m_mutex is free during `work`, so `work` may call
    // back into this object; a launch of the same game is then refused rather than deadlocked.
    const struct Release {
        PlaySessions& sessions;
        std::int64_t id;
        ~Release() {
            const std::lock_guard lock(sessions.m_mutex);
            sessions.m_held.erase(id);
        }
    } release{*this, game_id};
    work();
    return true;
}

Result<Ok> PlaySessions::stop(std::int64_t game_id) {
    std::shared_ptr<Watched> watched;
    {
        const std::lock_guard lock(m_mutex);
        switch (m_running.stop(game_id)) {
        case StopStep::NotRunning:
            return Error("Ce jeu n'est pas en cours");
        case StopStep::AlreadyStopping:
            return Ok{};
        case StopStep::AskToEnd:
            // The entry is there because launch adds it, and ended removes it, in the same locked
            // section as the running state.
            watched = m_watched.at(game_id);
            break;
        }
    }
    watched->process->ask_to_end();
    notify(game_id);
    // Captures no `this`, so the grace runs out on its own even if the PlaySessions is gone. A
    // game that ended before the wait begins is caught by the predicate at once.
    std::thread([watched, grace = m_options.grace] {
        std::unique_lock lock(watched->mutex);
        if (!watched->changed.wait_for(lock, grace, [&] { return watched->ended; })) {
            watched->process->end_now();
        }
    }).detach();
    return Ok{};
}

PlayJson PlaySessions::entry(std::int64_t game_id) const {
    const auto state = m_running.state(game_id);
    const auto found = m_records.find(game_id);
    const PlayRecord none;
    const auto& record = found == m_records.end() ? none : found->second;
    // record.session_count holds closed sessions only, hence the 1 added for an open one.
    PlayJson json = {{"id", game_id},
                     {"state", !state                        ? "idle"
                               : *state == RunState::Running ? "running"
                                                             : "stopping"},
                     {"seconds", seconds_played(record, now())},
                     {"lastPlayed", nullptr},
                     {"sessions", record.session_count + (record.open ? 1 : 0)}};
    if (const auto last = last_played(record)) {
        json["lastPlayed"] = *last;
    }
    return json;
}

PlayJson PlaySessions::status() const {
    const std::lock_guard lock(m_mutex);
    PlayJson games = PlayJson::array();
    for (const auto& [id, record] : m_records) {
        games.push_back(entry(id));
    }
    return {{"games", std::move(games)}};
}

void PlaySessions::set_listener(PlayListener listener) {
    const std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void PlaySessions::notify(std::int64_t game_id) {
    PlayListener listener;
    PlayJson message;
    {
        // Copies both under the lock and calls the listener after it, so a listener may call
        // status or set_listener without deadlock.
        const std::lock_guard lock(m_mutex);
        listener = m_listener;
        message = entry(game_id);
    }
    if (listener) {
        listener(message);
    }
}

void PlaySessions::save(std::int64_t game_id) const {
    const auto found = m_records.find(game_id);
    if (found == m_records.end()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(m_options.records, error);
    const std::string text = record_to_json(found->second).dump();
    // Best effort: a record that cannot be written costs figures, never the game.
    (void)platform::replace_file_atomically(
        record_path(m_options.records, game_id),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&text](platform::NewFile& file) { return file.write(std::as_bytes(std::span(text))); });
}

// With m_quit set under the lock no launch can follow, so the collected list is complete. Every
// game is asked before the first wait, which lets their graces overlap. The waits run without
// m_mutex because the watchers need it to save their sights.
void PlaySessions::quit(OnQuit policy) {
    std::vector<std::shared_ptr<Watched>> ending;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        if (policy == OnQuit::EndGames) {
            for (const auto& [id, watched] : m_watched) {
                ending.push_back(watched);
            }
        }
    }
    for (const auto& watched : ending) {
        watched->process->ask_to_end();
    }
    for (const auto& watched : ending) {
        std::unique_lock lock(watched->mutex);
        if (!watched->changed.wait_for(lock, m_options.grace, [&] { return watched->ended; })) {
            watched->process->end_now();
        }
    }
    const std::lock_guard lock(m_mutex);
    for (auto& [id, record] : m_records) {
        // A session already closed by its watcher is skipped. One closed here is left alone when
        // its watcher later calls ended, so neither order counts it twice.
        if (record.open) {
            end_session(record, now());
            save(id);
        }
    }
}

} // namespace brambledock::play
