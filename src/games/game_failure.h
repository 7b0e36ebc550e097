// Why installing a game stopped, in words for the player (French) and as a kind the page
// can tell apart: "network", "stall", "space", "signature", "package", "disk", "expired",
// "feed" (the signed games feed refused the offer), "paused", "cancelled".
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::games {

enum class FailureKind { Network, Stall, Space, Signature, Package, Disk, Expired, Feed, Paused, Cancelled };

// What in a package stopped its installation, when that is known: the page's answer says it
// in words of its own (see commands/game_answer.h).
enum class PackageFault {
    None,
    BadName,
    NotFileOrFolder,
    Clash,
    InsideALink,
    LinkOut,
    HardLinkNotEarlier,
    TooManyEntries,
    TooLarge,
    Unreadable,
    OtherPlatform,
    // The signed games feed (games/updates/games_feed_rules.h).
    FeedUnavailable,
    FeedNotAuthentic,
    FeedStale,
    FeedReplayed,
    NotInFeed,
    NotListedTogether,
};

struct GameFailure {
    FailureKind kind = FailureKind::Network;
    std::string text;                        // French, for the screen, naming no path
    PackageFault fault = PackageFault::None; // when set, the page's answer words it instead
    std::string detail{};                    // technical, English, for the error output only
};

template <class T> using GameResult = Result<T, GameFailure>;

// The error side of a GameResult.
inline Error<GameFailure> failure(FailureKind kind, std::string text) {
    return Error(GameFailure{kind, std::move(text)});
}

// A package refused for `fault`, with what the reader or the check said.
inline Error<GameFailure> package_failure(PackageFault fault, std::string detail) {
    return Error(
        GameFailure{FailureKind::Package, "Le paquet ne peut pas être installé", fault, std::move(detail)});
}

std::string_view failure_name(FailureKind kind);
// "link_out", "too_large"…; "" for PackageFault::None.
std::string_view fault_name(PackageFault fault);

// "1,5 Go", "320 Mo", "12 ko": sizes as the interface writes them.
std::string size_text(std::uint64_t bytes);

} // namespace brambledock::games
