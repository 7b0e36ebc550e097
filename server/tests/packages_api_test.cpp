// Game packages over real HTTP: publishing, the package action, and the download addresses
// with ranges.
#include "server/cli/cli.h"
#include "server/packages/package_store.h"
#include "server/tests/signature_text.h"
#include "server/tests/test_store.h"
#include "test_support/archive_writer.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::store::testing {
namespace {

// Stands up a store, publishes archives to it and checks what the HTTP server and the command line
// answer. The usual path is PackagedStore, which seeds, signs in a buyer, buys game 1 and
// publishes a package; then the package action gives an offer whose url, cut down to its path, is
// fetched like any client would. Promise text built here is both what gets signed and what the
// offer must repeat, so the two sides of a check share one source. Expiry is tested by moving the
// store's clock by hand, so requests run at a known age of the address. The last tests go straight
// to the publishing functions and to run_command_line, comparing error texts and exit codes.
constexpr const char* json_content_type = "application/json";

using test_support::incompressible;
using test_support::write_archive;

// Builds the signed comment: a tab after the timestamp, single spaces between the other fields.
// promise(1, "1.2.0") gives game:1 version:1.2.0 launch:bin/game installed_size:4096
// platform:linux-x86_64 after that tab. An empty platform drops the whole field instead of leaving
// it blank, which the refusal table needs for its "no platform: field" case.
std::string promise(int game, const std::string& version, const std::string& launch = "bin/game",
                    const std::string& platform = "linux-x86_64") {
    return "timestamp:1\tgame:" + std::to_string(game) + " version:" + version + " launch:" + launch +
           " installed_size:4096" + (platform.empty() ? "" : " platform:" + platform);
}

// Game and platform are passed beside the comment, not read from it, so a test can make the two
// disagree and expect a refusal. The last argument is the same for each package published here, so
// it cannot decide which of two versions is the newer.
Result<PublishedPackage> publish(TestStore& store, int game, const std::filesystem::path& file,
                                 const std::string& comment, const std::string& platform = "linux-x86_64") {
    auto database = store.open_database();
    return publish_game_package(database, store.release_folder(),
                                PackageToPublish{game, platform, file, well_formed_signature_text(comment)},
                                1'700'000'000);
}

std::string package_query(int game, const std::string& platform = "linux-x86_64") {
    return "/api/library.php?action=package&id=" + std::to_string(game) + "&platform=" + platform;
}

// A store with the catalogue, a buyer owning game 1 and a package of it.
struct PackagedStore {
    TestStore store;
    TemporaryFolder folder;
    std::string buyer;
    std::filesystem::path archive;
    // Kept in memory to compare with downloaded bodies, and to find the stored copy in the release
    // folder by its contents.
    std::string archive_bytes;

    // The order matters: the catalogue must be seeded before game 1 can be bought, and the
    // purchase needs the buyer's session. Checks here are EXPECT because GoogleTest's fatal ASSERT
    // returns from the function, which a constructor does not allow.
    explicit PackagedStore(ServerSettings settings = TestStore::quiet_settings())
        : store(std::move(settings)) {
        store.seed();
        buyer = store.signed_in("ada@example.test", false);
        auto client = store.client();
        EXPECT_EQ(client
                      .Post("/api/library.php?action=buy", with_cookie(buyer), R"({"game_ids":[1]})",
                            json_content_type)
                      ->status,
                  200);
        // The range test reads from byte 1000 onwards, so the archive must stay longer than that
        // after gzip; a program of repeated bytes could shrink below it.
        archive = write_archive(folder.path() / "star-forge.tar.gz",
                                {{"bin", "", AE_IFDIR}, {"bin/game", incompressible(3000)}});
        archive_bytes = read_file(archive);
        EXPECT_TRUE(publish(store, 1, archive, promise(1, "1.2.0")).ok());
    }

    // Each call asks the server again, so an offer taken after publishing, unpublishing or a clock
    // change shows the new state. A test that needs one unchanging address must keep the path it
    // got.
    Json offer() {
        auto client = store.client();
        const auto answer = client.Get(package_query(1), with_cookie(buyer));
        EXPECT_EQ(answer->status, 200);
        return json_of(answer);
    }
    // The offer holds a full URL while the test client takes a path, so the server's own address
    // is cut off by its length. The cut does not check the prefix; the first test asserts it.
    std::string download_path() { return offer()["url"].get<std::string>().substr(store.address().size()); }
};

TEST(PackagesApi, AnOwnerGetsThePromiseAndAnAddressOfTheFile) {
    PackagedStore packaged;
    auto& store = packaged.store;
    auto client = store.client();

    const auto offer = packaged.offer();
    EXPECT_EQ(offer["version"], "1.2.0");
    // This is the size of the archive to download, while installed_size below comes from the
    // signed comment: 4096, although the program inside has 3000 bytes.
    EXPECT_EQ(offer["size"], packaged.archive_bytes.size());
    EXPECT_EQ(offer["installed_size"], 4096);
    EXPECT_EQ(offer["launch"], "bin/game");
    // The offer carries the whole signature text in base64, not just the comment, so the receiver
    // gets everything the publisher supplied.
    EXPECT_EQ(offer["signature"], base64(well_formed_signature_text(promise(1, "1.2.0"))));
    const auto url = offer["url"].get<std::string>();
    // Fatal, because the download below cuts the same number of characters off the front and would
    // ask for a meaningless path if the prefix were different.
    ASSERT_TRUE(url.starts_with(store.address() + "/games/")) << url;

    // No cookie is sent: the address alone grants the download, which is why the later tests care
    // so much about its signature and expiry.
    const auto download = client.Get(url.substr(store.address().size()));
    ASSERT_EQ(download->status, 200);
    EXPECT_EQ(download->body, packaged.archive_bytes);
    EXPECT_EQ(download->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_FALSE(download->get_header_value("ETag").empty());

    // Who may ask: a session, owning the game, for a platform with a package.
    EXPECT_EQ(client.Get(package_query(1))->status, 401);
    // Signed in but without a purchase, so the answer is 403 and not the 401 given to a request
    // with no session.
    const auto other = store.signed_in("bob@example.test", false);
    EXPECT_EQ(client.Get(package_query(1), with_cookie(other))->status, 403);
    // The buyer owns game 1, so ownership passes and the 404 speaks of the platform, for which
    // nothing was published.
    EXPECT_EQ(client.Get(package_query(1, "windows-x86_64"), with_cookie(packaged.buyer))->status, 404);
    EXPECT_EQ(client.Get("/api/library.php?action=package&id=x", with_cookie(packaged.buyer))->status, 400);
    // Game 2 is bought first so that the next request gets past the ownership check; otherwise it
    // would end in 403 and say nothing about a missing package.
    ASSERT_EQ(client
                  .Post("/api/library.php?action=buy", with_cookie(packaged.buyer), R"({"game_ids":[2]})",
                        json_content_type)
                  ->status,
              200);
    EXPECT_EQ(client.Get(package_query(2), with_cookie(packaged.buyer))->status, 404);
}

TEST(PackagesApi, RangesResumeWhileTheFileIsTheSame) {
    PackagedStore packaged;
    auto client = packaged.store.client();
    // One address serves all the requests below, as it would for a client that resumes an
    // interrupted download.
    const auto path = packaged.download_path();
    const auto& bytes = packaged.archive_bytes;
    const auto size = std::to_string(bytes.size());
    const auto etag = client.Get(path)->get_header_value("ETag");

    // The tag matches, so the range is honoured. An open range runs to the last byte: for a file
    // of 3200 bytes the header would read "bytes 1000-3199/3200", the end being size minus one.
    const auto tail = client.Get(path, {{"Range", "bytes=1000-"}, {"If-Range", etag}});
    ASSERT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, bytes.substr(1000));
    EXPECT_EQ(tail->get_header_value("Content-Range"),
              "bytes 1000-" + std::to_string(bytes.size() - 1) + "/" + size);

    // Both ends of a range are inclusive, so 10-19 is ten bytes. Without If-Range the range is
    // served unconditionally.
    const auto middle = client.Get(path, {{"Range", "bytes=10-19"}});
    ASSERT_EQ(middle->status, 206);
    EXPECT_EQ(middle->body, bytes.substr(10, 10));

    // A tag that does not match turns the request into a plain download with status 200. Otherwise
    // a client could join the start of one file to the end of another. The inner quotes belong to
    // the tag's syntax.
    const auto stale = client.Get(path, {{"Range", "bytes=1000-"}, {"If-Range", "\"another file\""}});
    ASSERT_EQ(stale->status, 200);
    EXPECT_EQ(stale->body, bytes);

    const auto past = client.Get(path, {{"Range", "bytes=" + size + "-"}});
    EXPECT_EQ(past->status, 416);
    EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */" + size);
}

TEST(PackagesApi, AlteredOrExpiredAddressesAreRefused) {
    PackagedStore packaged;
    auto& store = packaged.store;
    auto client = store.client();
    const auto path = packaged.download_path();
    // Changes the first match in a copy and leaves path intact for the next case. The text must
    // occur in the path: with no match, find gives npos and replace throws.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        auto changed = path;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const auto query = path.find('?');
    // Takes everything to the end of the path, which relies on sig being the last parameter of the
    // query.
    const auto signature = path.substr(path.find("sig=") + 4);
    auto flipped = signature;
    // Always yields a different character: '0' becomes '1', and anything else becomes '0'.
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    // The value runs from just after "user=" to the first '&', so user has to be the first
    // parameter. With "user=7&" starting at position p, the '&' is at p+6 and the length is
    // p+6-p-5, one character.
    const auto user = path.substr(path.find("user=") + 5, path.find('&') - path.find("user=") - 5);
    // In turn: no query, one signature character changed, an empty signature, another user, and a
    // later expiry. The last puts a 9 before the existing digits, so 1234 would become 91234; the
    // signature must cover that number too.
    for (const auto& altered : {path.substr(0, query), replaced("sig=" + signature, "sig=" + flipped),
                                replaced("sig=" + signature, "sig="), replaced("user=" + user, "user=99"),
                                replaced("expires=", "expires=9")}) {
        // A range is asked for so that the check also proves the refusal comes first: a refused
        // request must not reveal the file's length through Content-Range.
        const auto refused = client.Get(altered, {{"Range", "bytes=0-"}});
        ASSERT_TRUE(refused) << altered;
        EXPECT_EQ(refused->status, 403) << altered;
        EXPECT_TRUE(refused->get_header_value("Content-Range").empty());
    }
    // Another file under the same address.
    EXPECT_EQ(client.Get(replaced("star-forge.tar.gz", "store.db"))->status, 404);

    // An address lives 900 seconds. At 899 it still works; the single second added next brings it
    // to 900, where it is already refused, so the end is exclusive.
    store.advance_clock(15 * 60 - 1);
    EXPECT_EQ(client.Get(path)->status, 200);
    store.advance_clock(1);
    EXPECT_EQ(client.Get(path)->status, 403);
}

// Behind nginx: the store still judges every address; a good one is answered with the stored
// file's place under the internal prefix and no body, for nginx to send (ranges included).
TEST(PackagesApi, WithAccelRedirectAGoodAddressNamesTheStoredFileAndARefusedOneStaysRefused) {
    auto settings = TestStore::quiet_settings();
    // Set before the fixture is built, because the store takes its settings at construction.
    settings.accel_redirect_prefix = "/store-files/";
    PackagedStore packaged(settings);
    auto client = packaged.store.client();
    const auto path = packaged.download_path();
    // The stored name differs from the archive's own, so the test looks for the file with the same
    // contents. If none matches, the name stays empty.
    const auto digest = [&] {
        std::string name;
        for (const auto& entry : std::filesystem::directory_iterator(packaged.store.release_folder())) {
            if (read_file(entry.path()) == packaged.archive_bytes) {
                name = entry.path().filename().string();
            }
        }
        return name;
    }();
    // Stops here on an empty name, since the expected header below would otherwise shrink to the
    // bare prefix.
    ASSERT_FALSE(digest.empty()) << "the package is stored under a name of its own";

    // The range is asked for once and left out once, and both answers must be the same: the store
    // hands over the whole file and leaves cutting it to nginx.
    for (const auto& range : {std::string(), std::string("bytes=1000-")}) {
        httplib::Headers headers;
        if (!range.empty()) {
            headers.emplace("Range", range);
        }
        const auto handed = client.Get(path, headers);
        ASSERT_TRUE(handed);
        // 200 even for the ranged request; a 206 or a Content-Range from the store would describe
        // a body it did not send.
        EXPECT_EQ(handed->status, 200) << range;
        EXPECT_EQ(handed->get_header_value("X-Accel-Redirect"), "/store-files/" + digest) << range;
        EXPECT_TRUE(handed->body.empty()) << range;
        EXPECT_TRUE(handed->get_header_value("Content-Range").empty()) << range;
        // The redirect names the file by its stored name, so the name a user should see has to
        // travel in this header.
        EXPECT_EQ(handed->get_header_value("Content-Disposition"),
                  "attachment; filename=\"star-forge.tar.gz\"");
    }

    auto forged = path;
    // The last character of the path belongs to the signature, so this alters the signature and
    // nothing else.
    forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
    for (const auto& refused_path : {forged, path.substr(0, path.find('?'))}) {
        const auto refused = client.Get(refused_path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << refused_path;
        // The status alone is not enough: nginx acts on this header, so a refusal that carried it
        // could still send the file.
        EXPECT_FALSE(refused->has_header("X-Accel-Redirect")) << refused_path;
    }
    packaged.store.advance_clock(15 * 60);
    const auto expired = client.Get(path);
    EXPECT_EQ(expired->status, 403);
    EXPECT_FALSE(expired->has_header("X-Accel-Redirect"));
    // An address with no query for a package that does not exist must not produce the header
    // either.
    EXPECT_FALSE(client.Get("/games/999/star-forge.tar.gz")->has_header("X-Accel-Redirect"));
}

// Whatever an address is checked against has to outlive one process and be shared through the
// database. An address made by the first store is accepted by a second one on the same database,
// and by the first again after a restart.
TEST(PackagesApi, EveryInstanceOnTheDatabaseHonoursTheAddress) {
    PackagedStore packaged;
    TestStore second(packaged.store, TestStore::quiet_settings());
    const auto path = packaged.download_path();
    auto client = second.client();
    EXPECT_EQ(client.Get(path)->status, 200);
    packaged.store.restart();
    EXPECT_EQ(packaged.store.client().Get(path)->status, 200);
}

TEST(PackagesApi, TheNewestVersionIsOfferedUntilUnpublished) {
    PackagedStore packaged;
    auto& store = packaged.store;
    // 1.10.0 is newer than 1.9.0 by number though it sorts earlier as text, and it is published
    // first, so neither text order nor publishing order gives the right answer.
    for (const auto* version : {"1.10.0", "1.9.0"}) {
        ASSERT_TRUE(publish(store, 1, packaged.archive, promise(1, version)).ok());
    }
    EXPECT_EQ(packaged.offer()["version"], "1.10.0");
    auto database = store.open_database();
    EXPECT_TRUE(unpublish_game_package(database, 1, "linux-x86_64", "1.10.0"));
    // Nothing is left to remove the second time, so the result is false and the other versions
    // stay as they are.
    EXPECT_FALSE(unpublish_game_package(database, 1, "linux-x86_64", "1.10.0"));
    // Falls back to the next highest of what remains, 1.9.0 over the fixture's 1.2.0.
    EXPECT_EQ(packaged.offer()["version"], "1.9.0");
}

TEST(PackagesApi, TheListNamesTheNewestVersionOfEachOwnedGameForAPlatform) {
    PackagedStore packaged;
    auto& store = packaged.store;
    for (const auto* version : {"1.10.0", "1.9.0"}) {
        ASSERT_TRUE(publish(store, 1, packaged.archive, promise(1, version)).ok());
    }
    // A higher version on another platform, which must not show up in the Linux answer.
    ASSERT_TRUE(publish(store, 1, packaged.archive, promise(1, "2.0.0", "bin/game", "windows-x86_64"),
                        "windows-x86_64")
                    .ok());
    // Game 3 is packaged but not owned; game 2 is owned with no package.
    ASSERT_TRUE(publish(store, 3, packaged.archive, promise(3, "1.0.0")).ok());
    auto client = store.client();
    ASSERT_EQ(client
                  .Post("/api/library.php?action=buy", with_cookie(packaged.buyer), R"({"game_ids":[2]})",
                        json_content_type)
                  ->status,
              200);
    // Returns the body as text so that the answer without a platform can be compared character by
    // character, while the others are parsed.
    const auto list = [&](const std::string& query) {
        const auto answer = client.Get("/api/library.php?action=list" + query, with_cookie(packaged.buyer));
        EXPECT_EQ(answer->status, 200) << query;
        return answer->body;
    };

    // Without a platform the answer is the one every client already reads.
    EXPECT_EQ(list(""), R"({"owned":[1,2]})");
    // Game numbers are JSON object keys and so are strings: "1", not 1. Game 2 is simply absent,
    // with no empty entry.
    EXPECT_EQ(Json::parse(list("&platform=linux-x86_64"))["newest"], Json({{"1", "1.10.0"}}));
    EXPECT_EQ(Json::parse(list("&platform=windows-x86_64"))["newest"], Json({{"1", "2.0.0"}}));
    // An unknown platform is not an error; newest is then an empty object and the owned games are
    // still listed.
    EXPECT_EQ(Json::parse(list("&platform=amiga")), Json({{"owned", {1, 2}}, {"newest", Json::object()}}));
    EXPECT_EQ(client.Get("/api/library.php?action=list&platform=linux-x86_64")->status, 401);
}

// Good archives come first, then a table of refusals. The store is not seeded, so publishing does
// not depend on the catalogue.
TEST(PackagesApi, PublishingRefusesAPackageThatBreaksItsPromise) {
    TestStore store;
    TemporaryFolder folder;
    // The entry name starts with "./" while the promise says bin/game; the two must count as the
    // same path.
    const auto good = write_archive(folder.path() / "good.tar.gz", {{"./bin/game", "#!/bin/sh\n"}});
    const auto zipped = write_archive(folder.path() / "good.zip", {{"bin/game", "#!/bin/sh\n"}});
    const auto directory = write_archive(folder.path() / "dir.tar.gz", {{"bin/game", "", AE_IFDIR}});
    const auto escaping =
        write_archive(folder.path() / "escape.tar.gz", {{"bin/game", "x"}, {"../evil", "x"}});
    // The link lies in data, so its first ".." reaches the game's folder and the other two climb
    // above it.
    const auto link_out = write_archive(folder.path() / "link-out.tar.gz",
                                        {{"bin/game", "x"}, {"data/saves", "", AE_IFLNK, 0777, "../../.."}});
    // The first link is harmless: from a/b/c, three steps up end at the game's folder. The second
    // looks harmless as text, since a/b/c/d/../../.. shortens to a. Followed through d, however,
    // it starts at the game's folder and climbs three levels out. The refusal must therefore name
    // e, which needs links to be resolved and not just shortened.
    const auto chain_out =
        write_archive(folder.path() / "chain-out.tar.gz", {{"bin/game", "x"},
                                                           {"a/b/c/d", "", AE_IFLNK, 0777, "../../.."},
                                                           {"e", "", AE_IFLNK, 0777, "a/b/c/d/../../.."}});
    // A hard link may only name a file that came earlier in the same package; this one names a
    // path outside it.
    const auto hard_out = write_archive(folder.path() / "hard-out.tar.gz",
                                        {{"bin/game", "x"}, {"lib/a", "", AE_IFREG, 0644, "/etc/passwd"}});
    const auto fifo =
        write_archive(folder.path() / "fifo.tar.gz", {{"bin/game", "x"}, {"pipe", "", AE_IFIFO}});
    // The permitted counterpart: bin/real comes before the link to it, so bin/game counts as a
    // regular file and can be the launch program.
    const auto hard_program = write_archive(
        folder.path() / "hard.tar.gz", {{"bin/real", "x"}, {"bin/game", "", AE_IFREG, 0755, "bin/real"}});
    // The contents are those of the good archive, so only the file name's ending can cause the
    // refusal.
    const auto renamed = folder.path() / "good.tar";
    std::filesystem::copy_file(good, renamed);
    std::ofstream(folder.path() / "junk.tar.gz") << "not an archive";

    EXPECT_TRUE(publish(store, 3, good, promise(3, "1.0.0")).ok());
    EXPECT_TRUE(publish(store, 3, zipped, promise(3, "1.0.1")).ok());
    EXPECT_TRUE(publish(store, 3, hard_program, promise(3, "0.9.0")).ok());
    const struct {
        std::filesystem::path file;
        std::string comment;
        // A part of the expected error, so that a case refused for some other reason fails the
        // test.
        const char* says;
    } refused[] = {
        {good, promise(4, "1.0.0"), "signed for game 4, not 3"},
        {good, promise(3, "1.0.0", "bin/other"), "holds no program bin/other"},
        {good, promise(3, "1.0.0", "bin/game", "windows-x86_64"),
         "signed for platform windows-x86_64, not linux-x86_64"},
        {good, promise(3, "1.0.0", "bin/game", ""), "no platform: field"},
        {good, "timestamp:1\tversion:1.0.0", "no game: field"},
        {directory, promise(3, "1.0.0"), "is not a regular file"},
        {escaping, promise(3, "1.0.0"), "leading out of the folder"},
        {link_out, promise(3, "1.0.0"), "a link out of the game's folder: data/saves"},
        {chain_out, promise(3, "1.0.0"), "a link out of the game's folder: e"},
        {hard_out, promise(3, "1.0.0"), "a hard link to no earlier file of the package: lib/a"},
        {fifo, promise(3, "1.0.0"), "neither a file, a folder nor a link: pipe"},
        {renamed, promise(3, "1.0.0"), ".tar.zst, .tar.gz or .zip"},
        {folder.path() / "junk.tar.gz", promise(3, "1.0.0"), "not a readable archive"},
    };
    for (const auto& c : refused) {
        const auto result = publish(store, 3, c.file, c.comment);
        ASSERT_FALSE(result.ok()) << c.file << " " << c.says;
        EXPECT_NE(result.error().find(c.says), std::string::npos) << result.error();
    }
    auto database = store.open_database();
    // 0.9.0 was the last good package published, yet 1.0.1 remains the newest.
    EXPECT_EQ(newest_package(database, 3, "linux-x86_64")->version, "1.0.1");
}

TEST(PackagesApi, TheCommandLinePublishesAndUnpublishes) {
    TemporaryFolder folder;
    const auto db = fresh_database(folder.path());
    const auto archive = write_archive(folder.path() / "game.tar.gz", {{"bin/game", "#!/bin/sh\n"}});
    const auto signature = folder.path() / "game.tar.gz.minisig";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command reads it.
    std::ofstream(signature) << well_formed_signature_text(promise(5, "2.0.0"));
    // Takes the arguments by value and adds the release folder to publish-game alone, then returns
    // exit code, output and errors. Codes are 0 for success, 1 for a refusal and 2 for wrong
    // usage.
    const auto run = [&](std::vector<std::string> arguments) {
        for (const auto& option : release_folder_arguments(folder.path())) {
            if (arguments[0] == "publish-game") {
                arguments.push_back(option);
            }
        }
        std::istringstream in;
        std::ostringstream out, err;
        const int code = run_command_line(arguments, in, out, err);
        return std::tuple{code, out.str(), err.str()};
    };
    const auto publish_arguments = std::vector<std::string>{
        "publish-game",    "--db", db, "--game", "5", "--file", archive.string(), "--signature",
        signature.string()};
    const auto [published, said, _] = run(publish_arguments);
    EXPECT_EQ(published, 0);
    EXPECT_NE(said.find("published game 5 version 2.0.0 for linux-x86_64"), std::string::npos) << said;

    auto other_game = publish_arguments;
    // Index 4 is the value after --game: command, --db, its path, --game, then the number. Adding
    // an argument earlier in the list would shift it.
    other_game[4] = "6";
    EXPECT_EQ(std::get<0>(run(other_game)), 1);
    auto other_platform = publish_arguments;
    // The first run named no platform and published for linux-x86_64; here the option contradicts
    // the signed comment.
    other_platform.insert(other_platform.end(), {"--platform", "windows-x86_64"});
    const auto [refused_platform, ___, why] = run(other_platform);
    EXPECT_EQ(refused_platform, 1);
    EXPECT_NE(why.find("signed for platform linux-x86_64, not windows-x86_64"), std::string::npos) << why;
    EXPECT_EQ(std::get<0>(run({"publish-game", "--db", db, "--game", "x"})), 2);
    EXPECT_EQ(std::get<0>(run({"unpublish-game", "--db", db, "--game", "5", "--version", "2.0.0"})), 0);
    // The package went with the call before, so the same command is now refused with 1 and not
    // reported as done.
    const auto [again, __, refused] =
        run({"unpublish-game", "--db", db, "--game", "5", "--version", "2.0.0"});
    EXPECT_EQ(again, 1);
    EXPECT_NE(refused.find("no package of game 5"), std::string::npos) << refused;
}

} // namespace
} // namespace brambledock::store::testing
