/*
 * Turns failure kinds, package faults and byte counts into text: fixed lowercase names for the two
 * enums, and a short French size for the counts.
 */
#include "games/game_failure.h"

#include <cstdio>

namespace brambledock::games {

// The switch has no default, so a compiler can warn when a new kind lacks a name. The last kind
// breaks out to the final return, which also serves values outside the enum.
std::string_view failure_name(FailureKind kind) {
    switch (kind) {
    case FailureKind::Network:
        return "network";
    case FailureKind::Stall:
        return "stall";
    case FailureKind::Space:
        return "space";
    case FailureKind::Signature:
        return "signature";
    case FailureKind::Package:
        return "package";
    case FailureKind::Disk:
        return "disk";
    case FailureKind::Expired:
        return "expired";
    case FailureKind::Feed:
        return "feed";
    case FailureKind::Paused:
        return "paused";
    case FailureKind::Cancelled:
        break;
    }
    return "cancelled";
}

std::string_view fault_name(PackageFault fault) {
    switch (fault) {
    // No fault is an empty string, so callers can tell it from a named one.
    case PackageFault::None:
        return "";
    case PackageFault::BadName:
        return "bad_name";
    case PackageFault::NotFileOrFolder:
        return "not_file_or_folder";
    case PackageFault::Clash:
        return "clash";
    case PackageFault::InsideALink:
        return "inside_a_link";
    case PackageFault::LinkOut:
        return "link_out";
    case PackageFault::HardLinkNotEarlier:
        return "hard_link_not_earlier";
    case PackageFault::TooManyEntries:
        return "too_many_entries";
    case PackageFault::TooLarge:
        return "too_large";
    case PackageFault::Unreadable:
        return "unreadable";
    case PackageFault::OtherPlatform:
        return "other_platform";
    case PackageFault::FeedUnavailable:
        return "feed_unavailable";
    case PackageFault::FeedNotAuthentic:
        return "feed_not_authentic";
    case PackageFault::FeedStale:
        return "feed_stale";
    case PackageFault::FeedReplayed:
        return "feed_replayed";
    case PackageFault::NotInFeed:
        return "not_in_feed";
    case PackageFault::NotListedTogether:
        break;
    }
    return "not_listed_together";
}

// Takes the largest decimal unit the count reaches, with one decimal: 1500000 gives "1,5 Mo", and
// 999 stays "999 o". The unit is chosen before rounding, so 999999 gives "1000,0 ko".
std::string size_text(std::uint64_t bytes) {
    const struct {
        double unit;
        const char* name;
    } units[] = {{1e9, "Go"}, {1e6, "Mo"}, {1e3, "ko"}};
    for (const auto& unit : units) {
        if (static_cast<double>(bytes) >= unit.unit) {
            // Large enough for the highest 64-bit count, about 18446744073.7 Go, which takes 16
            // characters.
            char text[32];
            (void)std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / unit.unit,
                                unit.name);
            std::string out = text;
            for (auto& c : out) {
                // French writes a decimal comma; the unit names hold no dot, so only the number
                // changes.
                if (c == '.') {
                    c = ',';
                }
            }
            return out;
        }
    }
    return std::to_string(bytes) + " o";
}

} // namespace brambledock::games
