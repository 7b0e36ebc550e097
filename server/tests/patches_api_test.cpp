// Game patches: publishing one between two published packages, and the patch route that the
// package action adds for an installed version.
#include "server/cli/cli.h"
#include "server/packages/download_address.h"
#include "server/packages/package_store.h"
#include "server/packages/patch_maker.h"
#include "server/packages/patch_store.h"
#include "server/tests/signature_text.h"
#include "server/tests/test_store.h"
#include "test_support/archive_writer.h"

#include <archive_entry.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::store::testing {
namespace {

namespace fs = std::filesystem;
using test_support::incompressible;
using test_support::write_archive;

// Makes real patches between three published versions of one game, publishes them and checks how
// the store joins them into a route. PatchedStore does the groundwork; its patch method makes a
// file, publish signs and records it, and route asks the database directly which steps lead from
// one version to another. The publishing tests stop at that level or use the command line, while
// the API tests ask the package action with a from version and download what it offers. A patch
// must be published before a route can contain it, and both of its versions must already be
// published as packages.
constexpr const char* json_content_type = "application/json";

// Differs from the patch comment in having no from: field, which is how one refusal case gets a
// comment that is validly formed but not for a patch.
std::string package_comment(int game, const std::string& version, const std::string& launch = "bin/game",
                            int installed_size = 8192) {
    return "timestamp:1\tgame:" + std::to_string(game) + " version:" + version + " launch:" + launch +
           " installed_size:" + std::to_string(installed_size) + " platform:linux-x86_64";
}

// The defaults agree with package_comment: same launch program and 8192 installed bytes. A patch's
// comment has to match the package it leads to, so a refusal case changes one argument and leaves
// the rest right.
std::string patch_comment(const std::string& from, const std::string& version, int game = 1,
                          const std::string& platform = "linux-x86_64",
                          const std::string& launch = "bin/game", int installed_size = 8192) {
    return "timestamp:1\tgame:" + std::to_string(game) + " platform:" + platform + " from:" + from +
           " version:" + version + " launch:" + launch + " installed_size:" + std::to_string(installed_size);
}

// A store whose catalogue game 1 is owned by a buyer and published at 1.0.0, 1.1.0 and
// 1.2.0, with the patches between them made by make-patch (not yet published).
struct PatchedStore {
    TestStore store;
    TemporaryFolder folder;
    std::string buyer;
    // Package files by version, from which patch picks its two ends.
    std::map<std::string, fs::path> packages;

    // Leaves the store with packages and no patches, so each test decides which steps exist. The
    // purchase needs both the seeded catalogue and the session, so it comes after them.
    PatchedStore() {
        store.seed();
        buyer = store.signed_in("ada@example.test", false);
        auto client = store.client();
        EXPECT_EQ(client
                      .Post("/api/library.php?action=buy", with_cookie(buyer), R"({"game_ids":[1]})",
                            json_content_type)
                      ->status,
                  200);
        // One program shared by the three versions, so level.dat is the file a patch has to
        // change.
        const std::string program = incompressible(3000);
        const std::string level = incompressible(4000, 7);
        // 1.1.0 puts the seven letters of "changed" in place of bytes 2000 to 2006 and goes on
        // from 2007, so the length stays 4000. 1.2.0 uses another seed and shares nothing planned
        // with the others, so both a small and a large difference are covered.
        const std::map<std::string, std::string> levels = {
            {"1.0.0", level},
            {"1.1.0", level.substr(0, 2000) + "changed" + level.substr(2007)},
            {"1.2.0", incompressible(4000, 9)}};
        for (const auto& [version, data] : levels) {
            packages[version] = write_archive(
                folder.path() / ("game-" + version + ".tar.gz"),
                {{"bin", "", AE_IFDIR}, {"bin/game", program, AE_IFREG, 0755}, {"level.dat", data}});
            auto database = store.open_database();
            EXPECT_TRUE(publish_game_package(
                            database, store.release_folder(),
                            PackageToPublish{1, "linux-x86_64", packages[version],
                                             well_formed_signature_text(package_comment(1, version))},
                            1'700'000'000)
                            .ok());
        }
    }

    // Works on the files and not on the store, so a patch made here is unknown to it until publish
    // is called. A version that was not packaged makes at() throw. The path is returned even if
    // making the patch failed; the failed expectation then explains later errors.
    fs::path patch(const std::string& from, const std::string& to) {
        const auto out = folder.path() / ("game-" + from + "-" + to + ".patch");
        const auto made = make_patch(packages.at(from), packages.at(to), out);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
        return out;
    }

    // Game and platform may be left out, in which case the signed comment alone names them. When
    // given, they must agree with it.
    Result<PublishedPatch> publish(const fs::path& file, const std::string& comment,
                                   std::optional<std::int64_t> game = std::nullopt,
                                   std::optional<std::string> platform = std::nullopt) {
        auto database = store.open_database();
        return publish_game_patch(database, store.release_folder(),
                                  PatchToPublish{game, platform, file, well_formed_signature_text(comment)},
                                  1'700'000'000);
    }

    // Asks the store's own function without going through HTTP. The steps come back in the order
    // they are applied, and an empty list means there is no way from one version to the other.
    std::vector<OfferedPatch> route(const std::string& from, const std::string& to) {
        auto database = store.open_database();
        return patch_route(database, 1, "linux-x86_64", from, to);
    }
};

TEST(PatchesPublishing, RecordsAPatchBetweenTwoPublishedVersionsAndReplacesItWhenPublishedAgain) {
    PatchedStore patched;
    const auto file = patched.patch("1.0.0", "1.1.0");
    // The leading v in the signed from: is accepted and dropped, as the recorded value below
    // shows. Game and platform are given here and match the comment.
    const auto published = patched.publish(file, patch_comment("v1.0.0", "1.1.0"), 1, "linux-x86_64");
    ASSERT_TRUE(published.ok()) << published.error();
    EXPECT_EQ(published->promise.from, "1.0.0");
    EXPECT_EQ(published->promise.result.version, "1.1.0");
    EXPECT_EQ(published->file_size, fs::file_size(file));
    EXPECT_EQ(published->file_name, "game-1.0.0-1.1.0.patch");

    // The same step published again, this time with no v and no game or platform. It must take the
    // place of the first and not stand beside it.
    const auto again = patched.publish(file, patch_comment("1.0.0", "1.1.0"));
    ASSERT_TRUE(again.ok()) << again.error();
    const auto route = patched.route("1.0.0", "1.1.0");
    ASSERT_EQ(route.size(), 1U);
    // The id is that of the second publication, which proves the replacement; one step alone could
    // also mean that the second was ignored.
    EXPECT_EQ(route[0].id, again->id);
    EXPECT_EQ(route[0].file_size, fs::file_size(file));
    // The stored file is named by its digest in the release folder shared with packages.
    EXPECT_TRUE(fs::exists(patched.store.release_folder() / route[0].file_digest));
}

TEST(PatchesPublishing, RefusesAPatchThatDoesNotJoinTwoPublishedVersionsAsSigned) {
    PatchedStore patched;
    const auto file = patched.patch("1.0.0", "1.1.0");
    const auto not_a_patch = patched.folder.path() / "game.patch";
    // Starts with the patch format's first line and goes on with filler, so the refusal comes from
    // reading the header and not from a wrong first line or file name.
    std::ofstream(not_a_patch, std::ios::binary) << "BDPATCH\n" << std::string(40, 'x');
    const auto wrong_name = patched.folder.path() / "game.bin";
    // A valid patch under another ending, so the name is the only thing wrong with it.
    fs::copy_file(file, wrong_name);
    // In order: game and platform against the options, then a platform and two versions with no
    // published package, a launch program and a size that differ from the package's, a comment
    // with no from:, a patch leading backwards, and the two bad files. Each case breaks one thing,
    // so the expected error text points at the check that must catch it.
    const struct {
        fs::path file;
        std::string comment;
        std::optional<std::int64_t> game;
        std::optional<std::string> platform;
        const char* names; // a part of the error
    } cases[] = {
        {file, patch_comment("1.0.0", "1.1.0"), 2, std::nullopt, "signed for game 1, not 2"},
        {file, patch_comment("1.0.0", "1.1.0"), std::nullopt, "windows-x86_64", "signed for platform"},
        {file, patch_comment("1.0.0", "1.1.0", 1, "windows-x86_64"), std::nullopt, std::nullopt,
         "no published package of game 1 for windows-x86_64 version 1.0.0"},
        {file, patch_comment("0.9.0", "1.1.0"), std::nullopt, std::nullopt, "version 0.9.0"},
        {file, patch_comment("1.0.0", "1.3.0"), std::nullopt, std::nullopt, "version 1.3.0"},
        {file, patch_comment("1.0.0", "1.1.0", 1, "linux-x86_64", "bin/other"), std::nullopt, std::nullopt,
         "starts bin/game"},
        {file, patch_comment("1.0.0", "1.1.0", 1, "linux-x86_64", "bin/game", 9000), std::nullopt,
         std::nullopt, "installs 8192"},
        {file, package_comment(1, "1.1.0"), std::nullopt, std::nullopt, "no from:"},
        {file, patch_comment("1.1.0", "1.0.0"), std::nullopt, std::nullopt, "not older"},
        {not_a_patch, patch_comment("1.0.0", "1.1.0"), std::nullopt, std::nullopt, "header"},
        {wrong_name, patch_comment("1.0.0", "1.1.0"), std::nullopt, std::nullopt, ".patch file"},
    };
    for (const auto& c : cases) {
        // Nothing is published between cases, so the order of the table does not matter.
        const auto published = patched.publish(c.file, c.comment, c.game, c.platform);
        ASSERT_FALSE(published.ok()) << c.comment;
        EXPECT_NE(published.error().find(c.names), std::string::npos)
            << c.comment << ": " << published.error();
    }
    // None of the refusals left a record behind, including those whose comment named the right two
    // versions.
    EXPECT_TRUE(patched.route("1.0.0", "1.1.0").empty());
}

TEST(PatchesPublishing, TheCommandLineTakesThePatchWithItsSignatureFile) {
    PatchedStore patched;
    const auto file = patched.patch("1.1.0", "1.2.0");
    const auto signature = fs::path(file.string() + ".minisig");
    // The signature goes beside the patch under the same name with .minisig added, and is closed
    // before the command reads it.
    std::ofstream(signature, std::ios::binary) << well_formed_signature_text(patch_comment("1.1.0", "1.2.0"));
    const auto run = [&](std::vector<std::string> arguments) {
        std::istringstream in;
        std::ostringstream out, err;
        const int code = run_command_line(arguments, in, out, err);
        // Output and errors are joined, so a failed check prints whichever of them holds the
        // reason.
        return std::pair{code, out.str() + err.str()};
    };
    const std::string db = patched.store.database_path().string();
    const std::string releases = patched.store.release_folder().string();
    // Without --game or --platform the command must take both from the signed comment, as the
    // message checked below confirms.
    const auto [code, text] = run({"publish-game", "--patch", "--db", db, "--file", file.string(),
                                   "--signature", signature.string(), "--releases", releases});
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("published a patch of game 1 from 1.1.0 to 1.2.0 for linux-x86_64"),
              std::string::npos)
        << text;
    EXPECT_EQ(patched.route("1.1.0", "1.2.0").size(), 1U);

    // No database is named, which is wrong usage and gives 2. The next call is complete but names
    // game 2 for a patch signed for game 1, which is a refusal and gives 1.
    EXPECT_EQ(
        run({"publish-game", "--patch", "--file", file.string(), "--signature", signature.string()}).first,
        2);
    EXPECT_EQ(run({"publish-game", "--patch", "--db", db, "--file", file.string(), "--signature",
                   signature.string(), "--game", "2", "--releases", releases})
                  .first,
              1);
}

// An empty from leaves the parameter out altogether, so the same helper asks both as a client with
// nothing installed and as one that has a version.
std::string offer_query(const std::string& from = "") {
    return "/api/library.php?action=package&id=1&platform=linux-x86_64" +
           (from.empty() ? "" : "&from=" + from);
}

TEST(PatchesApi, TheAnswerFromAnInstalledVersionCarriesTheChainBesideTheFullPackage) {
    PatchedStore patched;
    auto client = patched.store.client();
    // Taken before any patch is published, as the measure for the plain answer below.
    const auto without = json_of(client.Get(offer_query(), with_cookie(patched.buyer)));
    const auto first = patched.patch("1.0.0", "1.1.0");
    const auto second = patched.patch("1.1.0", "1.2.0");
    ASSERT_TRUE(patched.publish(first, patch_comment("1.0.0", "1.1.0")).ok());
    ASSERT_TRUE(patched.publish(second, patch_comment("1.1.0", "1.2.0")).ok());

    // Without `from` the answer is what it was before any patch.
    auto plain = json_of(client.Get(offer_query(), with_cookie(patched.buyer)));
    EXPECT_FALSE(plain.contains("patches"));
    // The address carries an expiry and a signature, so it may differ between two requests;
    // everything else must be equal.
    plain.erase("url");
    auto before = without;
    before.erase("url");
    EXPECT_EQ(plain, before);

    // No single patch leads from 1.0.0 to 1.2.0, so the store has to chain the two. The full
    // package stays in the answer for a client that cannot use them.
    const auto answer = json_of(client.Get(offer_query("1.0.0"), with_cookie(patched.buyer)));
    EXPECT_EQ(answer["version"], "1.2.0");
    EXPECT_TRUE(answer.contains("url"));
    ASSERT_EQ(answer["patches"].size(), 2U);
    const std::vector<fs::path> files = {first, second};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& step = answer["patches"][i];
        // The chain is in the order of use: each step starts at the version the one before it
        // produced.
        EXPECT_EQ(step["from"], i == 0 ? "1.0.0" : "1.1.0");
        EXPECT_EQ(step["version"], i == 0 ? "1.1.0" : "1.2.0");
        EXPECT_EQ(step["size"], fs::file_size(files[i]));
        // The comment is rebuilt from the step's own from and version, so the signature offered
        // must belong to that step and not to its neighbour.
        EXPECT_EQ(step["signature"],
                  base64(well_formed_signature_text(patch_comment(step["from"], step["version"]))));
        const auto path = step["url"].get<std::string>().substr(patched.store.address().size());
        EXPECT_TRUE(path.starts_with("/game-patches/")) << path;
        // As with packages, no cookie is needed once the address is known.
        const auto whole = client.Get(path);
        ASSERT_EQ(whole->status, 200);
        EXPECT_EQ(whole->body, read_file(files[i]));
        // Patches can be resumed too: from byte 10 the body is the file without its first ten
        // bytes.
        const auto tail = client.Get(path, {{"Range", "bytes=10-"}});
        ASSERT_EQ(tail->status, 206);
        EXPECT_EQ(tail->body, read_file(files[i]).substr(10));
    }
    // Starting halfway leaves just the remaining step, and no step that leads to the installed
    // version.
    const auto last = json_of(client.Get(offer_query("1.1.0"), with_cookie(patched.buyer)));
    ASSERT_EQ(last["patches"].size(), 1U);
    EXPECT_EQ(last["patches"][0]["from"], "1.1.0");
}

TEST(PatchesApi, NoRouteFromTheNewestOrAnUnknownVersionAndAWrongVersionIsRefused) {
    PatchedStore patched;
    // The sole patch of this test, ending one version short of the newest.
    ASSERT_TRUE(patched.publish(patched.patch("1.0.0", "1.1.0"), patch_comment("1.0.0", "1.1.0")).ok());
    auto client = patched.store.client();
    // 1.1.0 is not the newest: a patch that stops short of it is no route.
    for (const auto* from : {"1.0.0", "1.2.0", "0.1.0"}) {
        // Having no route is not an error: the answer is still 200 with the full package, and the
        // patches field is left out instead of being an empty list.
        const auto answer = client.Get(offer_query(from), with_cookie(patched.buyer));
        ASSERT_EQ(answer->status, 200) << from;
        EXPECT_FALSE(json_of(answer).contains("patches")) << from;
    }
    // Two numbers do not make a version, so this is refused as malformed. Compare 0.1.0 above,
    // which is well formed but unknown and gets an ordinary answer.
    EXPECT_EQ(client.Get(offer_query("1.0"), with_cookie(patched.buyer))->status, 400);
    const auto stranger = patched.store.signed_in("eve@example.test", false);
    // Asking from a version does not get round ownership: this user is signed in but has bought
    // nothing.
    EXPECT_EQ(client.Get(offer_query("1.0.0"), with_cookie(stranger))->status, 403);
}

TEST(PatchesApi, APatchAddressServesOnlyItsOwnFileAndOnlyUntilItExpires) {
    PatchedStore patched;
    const auto file = patched.patch("1.1.0", "1.2.0");
    ASSERT_TRUE(patched.publish(file, patch_comment("1.1.0", "1.2.0")).ok());
    auto client = patched.store.client();
    // One answer supplies both kinds of address, made for the same buyer at the same moment, so
    // the swaps below change nothing but the kind.
    const auto answer = json_of(client.Get(offer_query("1.1.0"), with_cookie(patched.buyer)));
    const auto patch_path =
        answer["patches"][0]["url"].get<std::string>().substr(patched.store.address().size());
    const auto package_path = answer["url"].get<std::string>().substr(patched.store.address().size());

    // The same row number and query under the other kind's path is refused.
    auto as_package = patch_path;
    // Swaps the front of the path and keeps the number, file name and query. A signature made for
    // a patch must not open a package, even if both kinds use the same row number.
    as_package.replace(0, std::string("/game-patches/").size(), "/games/");
    // Any status but 200 will do, so the test does not fix which check turns the request down.
    EXPECT_NE(client.Get(as_package)->status, 200);
    auto as_patch = package_path;
    as_patch.replace(0, std::string("/games/").size(), "/game-patches/");
    EXPECT_NE(client.Get(as_patch)->status, 200);
    auto tampered = patch_path;
    // Picks a character that is sure to differ, so the change can never leave the address as it
    // was.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(client.Get(tampered)->status, 403);

    // Shows the address was good until now, so the 403 after the clock moves can only come from
    // its age.
    EXPECT_EQ(client.Get(patch_path)->status, 200);
    // Goes one second past the lifetime instead of onto it; the exact edge is tested with the
    // packages.
    patched.store.advance_clock(download_address_lifetime_seconds + 1);
    EXPECT_EQ(client.Get(patch_path)->status, 403);
}

} // namespace
} // namespace brambledock::store::testing
