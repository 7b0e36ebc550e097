// One table of hostile and awkward packages, each judged twice: by the store's publish-game
// and by the program's installation, as a tar and as a zip. Both must give the same verdict,
// and a refusal reaches the page in French with no path of the player's machine.
#include "commands/games/game_answer.h"
#include "delivery/signed_file.h"
#include "games/package_install.h"
#include "server/packages/package_store.h"
#include "server/storage/database_schema.h"
#include "test_support/archive_writer.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sstream>

// The rows leave the members they do not need at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brambledock::commands {
namespace {

using Entry = test_support::ArchiveEntry;
using test_support::MinisignKey;
using test_support::ScratchDir;

constexpr std::int64_t game_id = 7;

// Builds the comment that gets signed with each package. Its installed_size, 1048576, equals the 1
// << 20 in judge's offer, and its launch path is the program entry that every row contains.
std::string comment(const std::string& platform) {
    return "game:7 version:1.0.0 launch:bin/game installed_size:1048576 platform:" + platform;
}

// Both results for one archive, kept whole so that the test can compare the error texts as well as
// the outcomes.
struct Verdicts {
    Result<store::PublishedPackage> published;
    games::GameResult<games::InstalledRecord> installed;
};

// The scratch folder is declared first because the key, the game folders and the database all
// build their paths from it; it is also destroyed last.
class PackageVerdictsTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    MinisignKey key{scratch.path(), "games"};
    games::GameFolders folders{scratch / "games"};
    store::Database database = store::open_store_database((scratch / "store.db").string());

    // Writes and signs one archive, then passes that same file to the store and to the
    // installation. It asserts nothing itself; the caller compares the two results.
    Verdicts judge(const std::filesystem::path& archive, const std::vector<Entry>& entries,
                   const std::string& signed_platform) {
        test_support::write_archive(archive, entries);
        const auto signature =
            key.sign(archive, test_support::SignatureKind::Legacy, comment(signed_platform));
        auto published = store::publish_game_package(
            database, scratch / "releases",
            {game_id, "linux-x86_64", archive, delivery::decode_minisign_setting(signature).value()},
            1'700'000'000);
        // The database lasts for the whole table, so a published 1.0.0 is taken out again before
        // the next archive uses the same game, platform and version.
        if (published) {
            store::unpublish_game_package(database, game_id, "linux-x86_64", "1.0.0");
        }
        const games::PackageOffer offer{game_id, "1.0.0",   std::filesystem::file_size(archive),
                                        1 << 20, signature, "http://127.0.0.1/package"};
        const games::DownloadedPackage package{archive, {}};
        // Called on the spot so that a failed verification can return early; a refusal from either
        // step ends up in the same result.
        auto installed = [&]() -> games::GameResult<games::InstalledRecord> {
            auto promise = games::verify_package(folders, offer, package, key.pubkey_setting());
            if (!promise) {
                return Error(promise.error());
            }
            return games::install_verified(folders, package, *promise);
        }();
        return {std::move(published), std::move(installed)};
    }
};

// Runs every row through one store and one games folder, in both formats unless the row is tar
// only. Each accepted package must therefore be removed before the next one is judged.
TEST_F(PackageVerdictsTest, TheStoreAndTheProgramGiveEveryPackageTheSameVerdict) {
    const Entry program{"bin/game", "#!/bin/sh\n", AE_IFREG, 0755};
    const Entry library{"lib/libfoo.so.1", test_support::incompressible(20'000)};
    const struct Case {
        const char* what;
        // Links are judged by where they really lead. In the chain row, a/b/c/d points to the
        // package root, so e, read as a/b/c/d/../../.., ends three levels above it, although
        // cancelling the names as text would give the harmless-looking "a".
        std::vector<Entry> entries;
        bool accepted;
        bool tar_only = false; // a zip holds no hard links
        // The platform named in the signed comment. judge publishes for linux-x86_64 whatever this
        // says, so another value makes a mismatch.
        std::string platform = "linux-x86_64";
    } cases[] = {
        {"a plain package", {program, library}, true},
        {"a link to a link inside",
         {program,
          library,
          {"lib/libfoo.so", "", AE_IFLNK, 0777, "libfoo.so.1"},
          {"bin/libfoo.so", "", AE_IFLNK, 0777, "../lib/libfoo.so"}},
         true},
        {"a chain of links out",
         {program,
          {"a/b/c/d", "", AE_IFLNK, 0777, "../../.."},
          {"e", "", AE_IFLNK, 0777, "a/b/c/d/../../.."}},
         false},
        {"a link to a folder outside", {program, {"data/saves", "", AE_IFLNK, 0777, "../../.."}}, false},
        {"an absolute link", {program, {"data/saves", "", AE_IFLNK, 0777, "/home"}}, false},
        {"hard links inside",
         {program, library, {"lib/libfoo.so", "", AE_IFREG, 0644, "lib/libfoo.so.1"}},
         true,
         true},
        {"a hard link to an absolute target",
         {program, {"lib/x", "", AE_IFREG, 0644, "/etc/passwd"}},
         false,
         true},
        {"a hard link with ..", {program, {"lib/x", "", AE_IFREG, 0644, "lib/../../x"}}, false, true},
        {"a hard link to no earlier entry",
         {program, {"lib/x", "", AE_IFREG, 0644, "lib/later"}},
         false,
         true},
        {"a package for the other platform", {program}, false, false, "windows-x86_64"},
    };
    for (const auto& c : cases) {
        for (const auto* format : {"tar.gz", "zip"}) {
            if (c.tar_only && std::string_view(format) == "zip") {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + " as " + format);
            const auto verdicts = judge(scratch / (std::string("package.") + format), c.entries, c.platform);
            EXPECT_EQ(verdicts.published.ok(), c.accepted)
                << (verdicts.published ? "published" : verdicts.published.error());
            // Stops the test on a wrong verdict, since the code below reads either the installed
            // files or the error.
            ASSERT_EQ(verdicts.installed.ok(), c.accepted)
                << (verdicts.installed ? "installed" : verdicts.installed.error().detail);
            if (c.accepted) {
                const auto folder = folders.game(game_id);
                for (const auto& entry : c.entries) {
                    // Symbolic links are not compared here. A hard link entry carries no content
                    // of its own, and in the accepted rows it points to the library, so the
                    // library's bytes are expected.
                    if (entry.type == AE_IFREG) {
                        EXPECT_EQ(test_support::read_file(folder / entry.name),
                                  entry.link.empty() ? entry.content : library.content);
                    }
                }
                // Clears the game's folder for the next archive; a leftover would also break the
                // check below that a refusal leaves no folder.
                ASSERT_TRUE(games::uninstall(folders, game_id).ok());
                continue;
            }
            // The same reason on both sides: the store's text carries the program's detail.
            const auto& failure = verdicts.installed.error();
            // Compares only the part of the detail before " (": "bad link (lib/x)" would be
            // searched for as "bad link". With no " (" in it, find gives npos and the whole detail
            // is used.
            EXPECT_NE(verdicts.published.error().find(failure.detail.substr(0, failure.detail.find(" ("))),
                      std::string::npos)
                << verdicts.published.error() << " / " << failure.detail;
            std::ostringstream log;
            const auto shown = failure_for_page(failure, game_id, log);
            EXPECT_TRUE(shown.starts_with("Le paquet ne peut pas être installé : ")) << shown;
            // Stricter than the next check: no slash at all may appear, so paths from inside the
            // package are ruled out too.
            EXPECT_EQ(shown.find('/'), std::string::npos) << shown;
            EXPECT_EQ(shown.find(scratch.path().string()), std::string::npos) << shown;
            EXPECT_FALSE(std::filesystem::exists(folders.game(game_id)));
        }
    }
}

} // namespace
} // namespace brambledock::commands
