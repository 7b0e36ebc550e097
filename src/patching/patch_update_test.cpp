// An installed game updated along a signed patch served over HTTP: the staged version switched
// in with its record and the save kept; a damaged installed file or a wrong signature leaves
// the installed version as it was and nothing in the partial folder.
#include "patching/patch_update.h"
#include "release/content_digest.h"
#include "release/patch_format.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <zstd.h>

namespace brambledock::patching {
namespace {

namespace fs = std::filesystem;
using release::PatchSource;
using test_support::MinisignKey;
using test_support::ScratchDir;
using test_support::SignatureKind;

constexpr std::int64_t game_id = 4;
// The sizes used below follow from these texts: 20 bytes for the program, 10 for the first level
// and 33 for the second.
const std::string program = "#!/bin/sh\necho game\n";
const std::string level_1 = "level one\n";
const std::string level_2 = "level two, longer than the first\n";
const std::string save = "slot 1\n";

std::string digest_of(const std::string& text) {
    return release::content_digest_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
}

// 1.0.0 -> 1.1.0: the program taken from the installed copy, the level sent whole.
std::string patch_bytes() {
    // Compression needs room for the worst case; the string is then cut to the length zstd
    // reports, which is also the payload size in the manifest.
    std::string frame(ZSTD_compressBound(level_2.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), level_2.data(), level_2.size(), 3));
    release::PatchManifest manifest;
    release::PatchFile kept;
    kept.path = "bin/game";
    kept.size = program.size();
    kept.executable = true;
    kept.digest = digest_of(program);
    kept.source = PatchSource::Installed;
    kept.from = "bin/game";
    release::PatchFile level;
    level.path = "level.dat";
    level.size = level_2.size();
    level.digest = digest_of(level_2);
    level.source = PatchSource::Whole;
    level.payload_size = frame.size();
    manifest.files = {kept, level};
    const auto text = release::encode_patch_manifest(manifest);
    // The frame is the only payload and starts right behind the manifest text, so the level's
    // `payload_offset` is left unset. The header carries both lengths, which is how a reader finds
    // the border between them.
    const auto header = release::encode_patch_header({text.size(), frame.size()});
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + text + frame;
}

// Installs version 1.0.0 in a scratch folder and serves a single patch over loopback HTTP.
// `offer()` signs `m_patch` while the server may send `m_served`, so a test can make what arrives
// differ from what was signed.
class PatchUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto game = folders.game(game_id);
        test_support::write_file(game / "bin/game", program);
        fs::permissions(game / "bin/game", fs::perms::owner_all);
        test_support::write_file(game / "level.dat", level_1);
        // Left out of the record below, like any file the game wrote by itself.
        test_support::write_file(game / "saves/slot1", save);
        games::InstalledRecord record{game_id,
                                      "1.0.0",
                                      "bin/game",
                                      100,
                                      program.size() + level_1.size(),
                                      {{"bin/game", program.size(), digest_of(program)},
                                       {"level.dat", level_1.size(), digest_of(level_1)}}};
        ASSERT_TRUE(games::write_record(game, record).ok());
        // `partial_entries()` lists this folder, and the directory iterator throws when it is
        // missing.
        fs::create_directories(folders.partial());
        m_patch = patch_bytes();
        // `m_served` is read at each request, so a test may change it while the server runs.
        server.routes().Get("/patch", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(m_served.empty() ? m_patch : m_served, "application/octet-stream");
        });
        server.start();
    }

    // The signature is genuine whatever the comment says, so a wrong comment is refused for its
    // content alone. No route answers the package address: an update that tried to fetch the
    // package would not get it.
    games::UpdateOffer offer(const std::string& comment) {
        const auto file = scratch / "signed.patch";
        test_support::write_file(file, m_patch);
        const auto signature = key.sign(file, SignatureKind::Prehashed, comment);
        games::UpdateOffer offer;
        offer.package = {game_id, "1.1.0", 1'000'000, 4096, signature, server.url("/package")};
        offer.patches = {{"1.0.0", "1.1.0", m_patch.size(), signature, server.url("/patch")}};
        return offer;
    }

    PatchUpdateResult<games::InstalledRecord> update(const games::UpdateOffer& offer) {
        const PatchUpdateSettings settings{transfer, key.pubkey_setting(), "linux-x86_64"};
        // The gate acts as if no game were running: it does the exchange at once and returns true.
        // `switches_asked` therefore counts the updates that got as far as the switch.
        return update_with_patches(
            folders, offer, settings, stop, nullptr,
            [this](std::int64_t, const games::StopFlag&, const std::function<void()>& work) {
                ++switches_asked;
                work();
                return true;
            });
    }

    std::vector<std::string> partial_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folders.partial())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Declared first because the key and the game folders are built from its path, and members are
    // initialised in order of declaration.
    ScratchDir scratch;
    MinisignKey key{scratch.path(), "games"};
    games::GameFolders folders{scratch / "games"};
    test_support::TestServer server;
    games::StopFlag stop;
    games::TransferSettings transfer{"BrambleDock test",
                                     {.loopback_http = delivery::LoopbackHttp::Allowed,
                                      .allow_insecure = false,
                                      .max_bytes = std::uint64_t{1} << 30,
                                      .stall_limit = std::chrono::milliseconds(2000)},
                                     {},
                                     nullptr};
    std::string m_patch;
    std::string m_served; // what the server sends instead of the signed patch, when set
    int requests = 0;
    int switches_asked = 0;
};

// Agrees with the offer and the settings on game, platform and both versions; the refused comments
// below each change one of these.
const std::string right_comment =
    "game:4 platform:linux-x86_64 from:1.0.0 version:1.1.0 launch:bin/game installed_size:4096";

TEST_F(PatchUpdateTest, SwitchesToThePatchedVersionWithItsRecordAndTheSaveKept) {
    const auto updated = update(offer(right_comment));
    ASSERT_TRUE(updated.ok()) << updated.error().failure.detail;
    EXPECT_EQ(updated->version, "1.1.0");
    const auto game = folders.game(game_id);
    EXPECT_EQ(test_support::read_file(game / "level.dat"), level_2);
    EXPECT_EQ(test_support::read_file(game / "bin/game"), program);
    // The save is in neither the record nor the manifest, so this shows that files unknown to the
    // patch come through the switch.
    EXPECT_EQ(test_support::read_file(game / "saves/slot1"), save);
    // Read back from disk, since the returned record does not prove that one was written into the
    // switched folder.
    const auto record = games::read_record(game);
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->version, "1.1.0");
    EXPECT_EQ(record->files.size(), 2U);
    EXPECT_EQ(switches_asked, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(partial_entries().empty());
}

// The cases share one installed game, so each must leave it at 1.0.0 for the next to start from.
// The damaged file comes last because nothing restores it.
TEST_F(PatchUpdateTest, RefusesWithoutTouchingTheInstalledVersionAndSaysWhenThePackageWouldDo) {
    const struct {
        const char* name;
        std::string comment;
        bool damage;
        bool use_package;
        std::string served = {};
    } cases[] = {
        {"another version",
         "game:4 platform:linux-x86_64 from:0.9.0 version:1.1.0 launch:bin/game "
         "installed_size:4096",
         false, false},
        {"another game",
         "game:5 platform:linux-x86_64 from:1.0.0 version:1.1.0 launch:bin/game installed_size:4096", false,
         false},
        {"another platform",
         "game:4 platform:windows-x86_64 from:1.0.0 version:1.1.0 launch:bin/game installed_size:4096", false,
         false},
        {"another version than offered",
         "game:4 platform:linux-x86_64 from:1.0.0 version:1.2.0 launch:bin/game installed_size:4096", false,
         false},
        {"a tampered byte", right_comment, false, false,
         [] {
             auto bytes = patch_bytes();
             // This byte lies inside the compressed frame. The length stays as announced, so the
             // size gives nothing away and the signature check has to refuse the patch.
             bytes[bytes.size() - 3] ^= 0x01;
             return bytes;
         }()},
        {"a patch larger than announced", right_comment, false, false, patch_bytes() + "more"},
        {"a damaged installed file", right_comment, true, true},
    };
    for (const auto& c : cases) {
        const auto game = folders.game(game_id);
        if (c.damage) {
            // Now 23 bytes instead of the recorded 20. The patch takes this very file from the
            // installed copy, so it cannot be applied, while the full package still could: the one
            // case that expects `use_package`.
            test_support::write_file(game / "bin/game", "#!/bin/sh\necho changed\n");
        }
        // Read after the damage, so the check below also shows that a refused update does not
        // alter the damaged file.
        const auto before = test_support::read_file(game / "bin/game");
        m_served = c.served;
        const auto updated = update(offer(c.comment));
        ASSERT_FALSE(updated.ok()) << c.name;
        EXPECT_EQ(updated.error().use_package, c.use_package) << c.name;
        EXPECT_FALSE(updated.error().failure.text.empty());
        EXPECT_EQ(test_support::read_file(game / "level.dat"), level_1) << c.name;
        EXPECT_EQ(test_support::read_file(game / "bin/game"), before) << c.name;
        EXPECT_EQ(games::read_record(game)->version, "1.0.0") << c.name;
        EXPECT_TRUE(partial_entries().empty()) << c.name;
    }
    // All seven refusals came before the gate was asked.
    EXPECT_EQ(switches_asked, 0);
}

} // namespace
} // namespace brambledock::patching
