// The game the update commands' tests take from 1.0.0 to 1.1.0: game 4, a program and a level
// installed with their record and a save, a patch that keeps the program and sends the new
// level whole, and the store's offer of it signed by the test's games key.
#pragma once

#include "bridge/payload.h"
#include "games/installed_record.h"
#include "release/content_digest.h"
#include "release/patch_format.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <zstd.h>

namespace brambledock::commands::test_game {

inline const std::string update_program = "#!/bin/sh\necho game\n";
inline const std::string update_level_1 = "level one\n";

inline std::string update_digest(const std::string& text) {
    return release::content_digest_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
}

// 1.0.0 of game 4 in `game`, its save in saves/slot1.
inline void install_update_game(const std::filesystem::path& game, const std::string& save) {
    namespace fs = std::filesystem;
    test_support::write_file(game / "bin" / "game", update_program);
    fs::permissions(game / "bin" / "game", fs::perms::owner_all);
    test_support::write_file(game / "level.dat", update_level_1);
    test_support::write_file(game / "saves" / "slot1", save);
    EXPECT_TRUE(
        games::write_record(game, {4,
                                   "1.0.0",
                                   "bin/game",
                                   100,
                                   update_program.size() + update_level_1.size(),
                                   {{"bin/game", update_program.size(), update_digest(update_program)},
                                    {"level.dat", update_level_1.size(), update_digest(update_level_1)}}})
            .ok());
}

// 1.0.0 -> 1.1.0: the program kept, `level` sent whole. `claimed` is the size the signed
// manifest gives the level (its real size unless a test wants a copy the disk cannot hold).
inline std::string whole_level_patch(const std::string& level, std::uint64_t claimed) {
    std::string frame(ZSTD_compressBound(level.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), level.data(), level.size(), 1));
    release::PatchFile kept;
    kept.path = "bin/game";
    kept.size = update_program.size();
    kept.executable = true;
    kept.digest = update_digest(update_program);
    kept.source = release::PatchSource::Installed;
    kept.from = "bin/game";
    release::PatchFile made;
    made.path = "level.dat";
    made.size = claimed;
    made.digest = update_digest(level);
    made.source = release::PatchSource::Whole;
    made.payload_size = frame.size();
    release::PatchManifest manifest;
    manifest.files = {kept, made};
    const auto text = release::encode_patch_manifest(manifest);
    const auto header = release::encode_patch_header({text.size(), frame.size()});
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + text + frame;
}

// The store's answer for game 4 from 1.0.0: a package of `package_size` bytes at /package and
// `patch`, signed in `folder` with `key`, at /patch.
inline bridge::Json signed_update_offer(const std::filesystem::path& folder,
                                        const test_support::MinisignKey& key,
                                        const test_support::TestServer& server, const std::string& patch,
                                        std::uint64_t package_size) {
    const auto file = folder / "signed.patch";
    std::ofstream(file, std::ios::binary) << patch;
    const auto signature = key.sign(file, test_support::SignatureKind::Prehashed,
                                    "game:4 platform:linux-x86_64 from:1.0.0 version:1.1.0 launch:bin/game "
                                    "installed_size:4096");
    return {{"version", "1.1.0"},
            {"size", package_size},
            {"installed_size", 4096},
            {"signature", signature},
            {"url", server.url("/package")},
            {"patches", bridge::Json::array({{{"from", "1.0.0"},
                                              {"version", "1.1.0"},
                                              {"size", patch.size()},
                                              {"signature", signature},
                                              {"url", server.url("/patch")}}})}};
}

} // namespace brambledock::commands::test_game
