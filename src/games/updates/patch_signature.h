// The check of a downloaded patch before a byte of it is read: its minisign signature, with
// the games key, over the digest taken as the bytes arrived, and its signed comment naming
// this game and platform, the installed version as `from` and the offered one as `version`.
#pragma once

#include "delivery/signed_file.h"
#include "games/game_failure.h"
#include "release/patch_promise.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brambledock::games {

struct ExpectedPatch {
    std::int64_t game_id = 0;
    std::string platform;
    std::string from;    // the installed version (or the previous step's)
    std::string version; // the step's offered version
};

// `signature`: Base64 of the .minisig text, as the store's answer gives it. A refusal is a
// Signature failure with a French text; the caller removes the download.
GameResult<release::PatchPromise> check_patch_signature(const std::filesystem::path& file,
                                                        const delivery::VerifiedFile& digest,
                                                        std::string_view signature,
                                                        std::string_view games_pubkey,
                                                        const ExpectedPatch& expected);

} // namespace brambledock::games
