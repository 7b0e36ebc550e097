// What the store saw of one game's play: the total, the number of sessions, the last few
// sessions and the one under way. Times are seconds since the Unix epoch, on the wall clock.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace brambledock::play {

// The file stays small however long a game is played: older sessions live on in the totals.
inline constexpr std::size_t kKeptSessions = 20;

struct PlaySession {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const PlaySession&) const = default;
};

// A session under way: when it began and when its process was last seen alive, which is where
// it ends if the store itself ends without closing it.
struct OpenSession {
    std::int64_t start = 0;
    std::int64_t seen = 0;
    bool operator==(const OpenSession&) const = default;
};

struct PlayRecord {
    std::int64_t total_seconds = 0;
    std::int64_t session_count = 0;
    std::vector<PlaySession> recent; // oldest first, at most kKeptSessions
    std::optional<OpenSession> open;
};

// Opens a session at `now`, first closing one left open.
void begin_session(PlayRecord& record, std::int64_t now);
void mark_seen(PlayRecord& record, std::int64_t now);
// Closes the open session at `now` (never before its start); nothing when none is open.
void end_session(PlayRecord& record, std::int64_t now);
// Closes a session that a store which stopped without closing it left open, at its last
// sight.
void close_abandoned(PlayRecord& record);

// When the game was last played: the start of the session under way, else the end of the
// last one; nothing before the first.
std::optional<std::int64_t> last_played(const PlayRecord& record);
// The total with the session under way counted up to `now`.
std::int64_t seconds_played(const PlayRecord& record, std::int64_t now);

nlohmann::json record_to_json(const PlayRecord& record);
// Whatever the file holds: fields of the wrong kind or out of range are left out, so a
// damaged file costs its figures, never the program.
PlayRecord record_from_json(const nlohmann::json& json);

} // namespace brambledock::play
