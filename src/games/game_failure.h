// Why installing a game stopped, in words for the player (French) and as a kind the page
// can tell apart: "network", "stall", "space", "signature", "package", "disk", "expired",
// "paused", "cancelled".
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::games {

enum class FailureKind { Network, Stall, Space, Signature, Package, Disk, Expired, Paused, Cancelled };

struct GameFailure {
    FailureKind kind = FailureKind::Network;
    std::string text;
};

template <class T> using GameResult = Result<T, GameFailure>;

// The error side of a GameResult.
inline Error<GameFailure> failure(FailureKind kind, std::string text) {
    return Error(GameFailure{kind, std::move(text)});
}

std::string_view failure_name(FailureKind kind);

// "1,5 Go", "320 Mo", "12 ko": sizes as the interface writes them.
std::string size_text(std::uint64_t bytes);

} // namespace brambledock::games
