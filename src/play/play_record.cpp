/*
 * Keeps one game's play figures in a PlayRecord and turns them to and from JSON. A session starts
 * as `open`, has its sight moved on by mark_seen, and becomes a finished one through close_at,
 * which end_session and close_abandoned share. The functions take the time from their caller and
 * lock nothing, so threads sharing a record must order their own access.
 */
#include "play/play_record.h"

#include <algorithm>

namespace brambledock::play {

namespace {

// Moves the total, the count and the recent list together, so the three stay in step. An end
// before the start is raised to it: a start of 300 closed at 250 is kept as 300 to 300 and adds 0
// seconds.
void close_at(PlayRecord& record, std::int64_t end) {
    if (!record.open) {
        return;
    }
    const PlaySession session{record.open->start, std::max(record.open->start, end)};
    record.open.reset();
    record.total_seconds += session.end - session.start;
    record.session_count += 1;
    record.recent.push_back(session);
    if (record.recent.size() > kKeptSessions) {
        record.recent.erase(record.recent.begin(),
                            record.recent.begin() +
                                static_cast<std::ptrdiff_t>(record.recent.size() - kKeptSessions));
    }
}

// Reads a non-negative integer; gives nothing when the parent is no object, the key is absent, or
// the value is a string, a fraction such as 12.5 or below 0.
std::optional<std::int64_t> whole(const nlohmann::json& json, const char* key) {
    if (!json.is_object() || !json.contains(key)) {
        return std::nullopt;
    }
    const auto& value = json.at(key);
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    return value.get<std::int64_t>();
}

} // namespace

void begin_session(PlayRecord& record, std::int64_t now) {
    close_abandoned(record);
    record.open = OpenSession{now, now};
}

void mark_seen(PlayRecord& record, std::int64_t now) {
    if (record.open) {
        record.open->seen = std::max(record.open->seen, now);
    }
}

void end_session(PlayRecord& record, std::int64_t now) {
    close_at(record, now);
}

void close_abandoned(PlayRecord& record) {
    if (record.open) {
        close_at(record, record.open->seen);
    }
}

std::optional<std::int64_t> last_played(const PlayRecord& record) {
    if (record.open) {
        return record.open->start;
    }
    if (record.recent.empty()) {
        return std::nullopt;
    }
    return record.recent.back().end;
}

std::int64_t seconds_played(const PlayRecord& record, std::int64_t now) {
    if (!record.open) {
        return record.total_seconds;
    }
    // With the clock set back before the start the difference is negative and counts as 0, so the
    // result never falls below the stored total.
    return record.total_seconds + std::max<std::int64_t>(0, now - record.open->start);
}

nlohmann::json record_to_json(const PlayRecord& record) {
    nlohmann::json recent = nlohmann::json::array();
    for (const auto& session : record.recent) {
        recent.push_back({{"start", session.start}, {"end", session.end}});
    }
    nlohmann::json json = {
        {"total_seconds", record.total_seconds}, {"sessions", record.session_count}, {"recent", recent}};
    if (record.open) {
        json["open"] = {{"start", record.open->start}, {"seen", record.open->seen}};
    }
    return json;
}

PlayRecord record_from_json(const nlohmann::json& json) {
    PlayRecord record;
    record.total_seconds = whole(json, "total_seconds").value_or(0);
    if (json.is_object() && json.contains("recent") && json.at("recent").is_array()) {
        for (const auto& entry : json.at("recent")) {
            const auto start = whole(entry, "start");
            const auto end = whole(entry, "end");
            if (start && end && *end >= *start) {
                record.recent.push_back({*start, *end});
            }
        }
    }
    if (record.recent.size() > kKeptSessions) {
        record.recent.erase(record.recent.begin(),
                            record.recent.begin() +
                                static_cast<std::ptrdiff_t>(record.recent.size() - kKeptSessions));
    }
    // Comes after the trim, so 50 listed sessions with no stored count give 20, while a larger
    // stored count wins.
    record.session_count = std::max<std::int64_t>(whole(json, "sessions").value_or(0),
                                                  static_cast<std::int64_t>(record.recent.size()));
    if (json.is_object() && json.contains("open")) {
        const auto start = whole(json.at("open"), "start");
        const auto seen = whole(json.at("open"), "seen");
        // Without a valid start there is no session. A missing or earlier `seen` becomes the
        // start, so start 40 with seen 20 reads as 40 and 40.
        if (start) {
            record.open = OpenSession{*start, std::max(*start, seen.value_or(*start))};
        }
    }
    return record;
}

} // namespace brambledock::play
