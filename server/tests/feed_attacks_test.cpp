// The updater held to the signed feed, against the real store and the real minisign: each way
// of freezing, rolling back or stretching an update is refused for its own reason, and nothing
// replaces the program.
#include "release/byte_text.h"
#include "release/feed/minisign_signer.h"
#include "server/releases/feed_files.h"
#include "server/releases/release_store.h"
#include "server/tests/feed_publisher.h"
#include "server/tests/test_store.h"
#include "test_support/http_server.h"
#include "update/check/signed_feed.h"
#include "update/test_support/fake_host.h"
#include "update/updater.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

using update::PendingUpdate;

std::int64_t now() {
    return system_clock_seconds();
}

// Runs a real updater against a real store. Tests publish releases and feeds through the helpers,
// then call updater(), which builds a new one each time, so what one check learns reaches the next
// through the state file alone, as it would across restarts of the program.
class FeedAttacks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!publisher.ready()) {
            GTEST_SKIP() << "minisign is not installed";
        }
        executable = folder.path() / "brambledock";
        // A known text, so that reading the file back shows whether an install has replaced the
        // program.
        std::ofstream(executable) << "the running program";
        std::filesystem::create_directories(folder.path() / "tmp");
    }

    // The updater of a 0.1.1 build for linux-x86_64, its feed state in `data`.
    update::Updater updater() const {
        auto settings = update::store_updater_settings(store.address(), publisher.feed_key().setting,
                                                       update::LoopbackHttp::Allowed)
                            .value();
        // The same key setting is given for the releases and for the feed. It is the starting
        // point: once a rotation has been followed, the key remembered in the state file is the
        // one that counts.
        settings.signed_feed = update::SignedFeedSettings{store.address() + "/api/feed.php?name=program",
                                                          publisher.feed_key().setting, state_file()};
        // The general download limit is 1 GiB, far above anything served in these tests, so when a
        // download is cut short it is the size listed in the feed that cut it.
        update::UpdaterContext context{
            .build = {"BrambleDock", "0.1.1", "linux", "x86_64", ""},
            .program_args = {},
            .executable = executable,
            .temp_root = folder.path() / "tmp",
            .max_download_bytes = std::uint64_t{1} << 30,
        };
        return update::Updater::create(std::move(settings), std::move(context), host);
    }

    // SetUp does not create this file, so a test's first check starts with nothing remembered.
    std::filesystem::path state_file() const { return folder.path() / "data" / "update-feed.json"; }

    // Publishes `content` as the release `version`, signed with the release (feed) key unless
    // another key is given.
    std::string publish(const std::string& version, const std::string& content,
                        const std::optional<MinisignKeyFiles>& by = std::nullopt) {
        const auto file = folder.path() / ("BrambleDock_" + version + ".AppImage");
        std::ofstream(file, std::ios::binary) << content;
        const auto& key = by ? *by : publisher.feed_key();
        // The text after -t is minisign's trusted comment, which its signature covers, so the
        // version is bound to the file along with its bytes.
        const auto command = "minisign -S -s '" + key.secret_key.string() + "' -m '" + file.string() +
                             "' -t 'version:" + version + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        auto database = store.open_database();
        ReleaseToPublish release;
        release.version = version;
        release.pub_date = "2024-05-01T10:00:00Z";
        release.file = file;
        release.signature_text = read_file(file.string() + ".minisig");
        auto published = publish_release(database, store.release_folder(), release, now());
        // EXPECT, as the function returns a value: a failure is recorded, and the file name is
        // still returned. Feeds must list that exact name for the release to be offered.
        EXPECT_TRUE(published.ok()) << published.error();
        return file.filename().string();
    }

    // Imports and timestamps a feed through the store's commands.
    void feed(const FeedContent& content, const std::optional<MinisignKeyFiles>& by = std::nullopt) {
        // The import comes first because the timestamp vouches for one particular feed; a stamp
        // made earlier would not cover the new one. The store's timestamp key is used even when
        // another key signs the feed. A failed ASSERT leaves this helper only, not the test that
        // called it.
        const auto imported = publisher.import(content, by);
        ASSERT_EQ(imported.code, 0) << imported.err;
        const auto stamped = publisher.timestamp();
        ASSERT_EQ(stamped.code, 0) << stamped.err;
    }

    // What an attacker in front of the store (or in its storage) serves instead: any feed text
    // signed by `by`, with a timestamp by the store's key expiring at `timestamp_expires`.
    void serve_instead(const FeedContent& content, const MinisignKeyFiles& by,
                       std::int64_t timestamp_expires) {
        // One text is written to the file, signed and hashed, so signature and digest agree with
        // what is served. Going round the import command allows feeds it would refuse, such as an
        // expired one, and the valid timestamp signature keeps a case down to the single thing it
        // varies.
        const auto text = publisher.feed_text(content);
        const auto file = folder.path() / "attacker-feed.json";
        std::ofstream(file, std::ios::binary) << text;
        const auto key = release::minisign::parse_secret_key(read_file(publisher.timestamp_key().secret_key));
        ASSERT_TRUE(key.ok()) << key.error();
        const auto timestamp = release::write_feed_timestamp(
            {"program", content.sequence, release::blake2b_512(text), timestamp_expires});
        serve_instead(
            {text, minisign_sign(by, file), timestamp, release::minisign::sign(*key, timestamp, "t")});
    }

    void serve_instead(const release::SignedFeed& served) {
        // Overwrites the published files in place, so the endpoint serves them at the next request
        // without any command checking them. Opening a stream this way truncates the old file, so
        // a shorter text leaves no tail of a longer one.
        const auto feeds = feed_folder(store.release_folder());
        std::ofstream(feeds / "program.json", std::ios::binary) << served.feed;
        std::ofstream(feeds / "program.json.minisig", std::ios::binary) << served.feed_signature;
        std::ofstream(feeds / "program.timestamp.json", std::ios::binary) << served.timestamp;
        std::ofstream(feeds / "program.timestamp.json.minisig", std::ios::binary)
            << served.timestamp_signature;
    }

    // Dereferenced without a check: a feed must have been imported before this is called.
    release::SignedFeed served_now() const { return *read_published_feed(store.release_folder(), "program"); }

    // Lists the one product that the updater's build looks up, linux-x86_64, and leaves expires
    // and next_key at their defaults for the caller to set.
    static FeedContent listing(std::uint64_t sequence, const std::string& version,
                               std::vector<ListedFile> files) {
        FeedContent content;
        content.sequence = sequence;
        content.products = {{"linux-x86_64", version, std::move(files)}};
        return content;
    }

    TestStore store;
    TemporaryFolder folder;
    // Declared after store and folder because it is built from both; members are initialised in
    // the order they are declared.
    FeedPublisher publisher{store, folder.path()};
    std::filesystem::path executable;
    // Shared by the updaters a test creates, so its cleanup count covers the whole test and not
    // just the last updater.
    std::shared_ptr<update::testing::FakeHost> host = std::make_shared<update::testing::FakeHost>();
};

TEST_F(FeedAttacks, AListedReleaseIsOfferedAndDownloadedToItsListedDigest) {
    const std::string content(300 * 1024, 'r');
    const auto name = publish("0.2.0", content);
    feed(listing(1, "0.2.0", {{name, content, std::nullopt}}));
    auto offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    // The offer carries the feed's entry for the file. The download is done by a different
    // updater, which gets that size and digest through the offer it is passed.
    ASSERT_TRUE((*offered)->listed_file);
    EXPECT_EQ((*offered)->listed_file->size, content.size());
    auto downloaded = updater().download(**offered, {}, nullptr);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    // The check stores the sequence and, per product, the version seen. Later checks compare
    // against these to refuse an older feed or an older version.
    const auto state = update::load_feed_state(state_file(), "");
    EXPECT_EQ(state.sequence, 1u);
    EXPECT_EQ(state.versions.at("linux-x86_64"), "0.2.0");
    EXPECT_TRUE(state.verified_at);
}

TEST_F(FeedAttacks, EachAttackIsRefusedForItsOwnReason) {
    const auto other = publisher.another_key("other");
    ASSERT_TRUE(other);
    const std::string content(300 * 1024, 'r');

    // A feed seen at sequence 2 listing 0.2.0, whose texts the attacker kept.
    const auto name = publish("0.2.0", content);
    // The first feed is kept with its timestamp, then replaced by sequence 2, which the check
    // below records. Replaying the kept texts therefore offers valid signatures and a running
    // timestamp, and fails on the sequence alone.
    feed(listing(1, "0.2.0", {{name, content, std::nullopt}}));
    const auto first = served_now();
    feed(listing(2, "0.2.0", {{name, content, std::nullopt}}));
    ASSERT_TRUE(updater().check({}).ok());
    const auto seen = update::load_feed_state(state_file(), "");

    struct Attack {
        const char* what;
        std::function<void()> serve;
        const char* reason;
        // Rows with false must come last. Their feed is accepted and sequence 3 is remembered, so
        // a later row comparing the state with the snapshot taken at sequence 2 would fail. Two
        // such rows can share sequence 3, because a sequence equal to the one seen is not refused.
        bool feed_refused = true; // else the feed was sound (and is remembered), the answer not
    };
    // The lambdas run one at a time in the loop below, so their expiry times are worked out when
    // the feed is served and not when the table is built.
    const Attack attacks[] = {
        {"a replayed older feed", [&] { serve_instead(first); },
         "older (sequence 1) than one already seen (sequence 2)"},
        {"an expired feed",
         [&] {
             auto content_of = listing(3, "0.2.0", {{name, content, std::nullopt}});
             // The feed expired a minute ago while its timestamp has an hour left, so the refusal
             // can only come from the feed's own date. The next row turns this round with an
             // expired timestamp on a feed that sets no expiry.
             content_of.expires = now() - 60;
             serve_instead(content_of, publisher.feed_key(), now() + 3600);
         },
         "update feed (sequence 3) has expired"},
        {"an expired timestamp",
         [&] {
             serve_instead(listing(3, "0.2.0", {{name, content, std::nullopt}}), publisher.feed_key(),
                           now() - 60);
         },
         "the store has not vouched that this feed is current"},
        {"a feed signed by another key",
         [&] {
             // The timestamp is still signed by the store's key and matches this text, leaving the
             // feed's signer as the only thing wrong.
             serve_instead(listing(3, "0.2.0", {{name, content, std::nullopt}}), *other, now() + 3600);
         },
         "update feed is signed by a key this program does not trust"},
        {"the release's file not listed",
         [&] {
             // The bytes are those of the published release, but under another name, so size and
             // digest cannot stand in for a matching file name.
             serve_instead(listing(3, "0.2.0", {{"other.AppImage", content, std::nullopt}}),
                           publisher.feed_key(), now() + 3600);
         },
         "is not listed in the signed feed", false},
        {"another version listed",
         [&] {
             serve_instead(listing(3, "0.3.0", {{name, content, std::nullopt}}), publisher.feed_key(),
                           now() + 3600);
         },
         "is not the one the signed feed lists for linux-x86_64 (0.3.0)", false},
    };
    for (const auto& attack : attacks) {
        attack.serve();
        const auto checked = updater().check({});
        ASSERT_FALSE(checked.ok()) << attack.what;
        EXPECT_NE(checked.error().find(attack.reason), std::string::npos)
            << attack.what << ": " << checked.error();
        if (attack.feed_refused) {
            // A refused feed must leave no trace. If its sequence 3 were remembered, the state
            // would differ from the snapshot and the next row would not start from sequence 2.
            EXPECT_EQ(update::load_feed_state(state_file(), ""), seen) << attack.what;
        }
    }
    EXPECT_EQ(read_file(executable), "the running program");
    EXPECT_EQ(host->cleanups, 0);
}

TEST_F(FeedAttacks, NoUpdateIsBelievedOnlyWhenTheFeedAgrees) {
    // The manifest endpoint answers 204 (nothing published): a feed that lists the running
    // version agrees.
    feed(listing(1, "0.1.1", {}));
    auto none = updater().check({});
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());

    // The feed lists 0.2.0, but publish was not called, so the manifest endpoint still answers
    // that there is nothing. The check must report this contradiction as a failure and not as the
    // absence of an update.
    feed(listing(2, "0.2.0", {{"BrambleDock_0.2.0.AppImage", "release bytes", std::nullopt}}));
    const auto frozen = updater().check({});
    ASSERT_FALSE(frozen.ok());
    EXPECT_NE(
        frozen.error().find("answered that there is no update, but the signed feed lists version 0.2.0"),
        std::string::npos)
        << frozen.error();
}

TEST_F(FeedAttacks, AFileLongerThanListedIsCutAndOneOfAnotherDigestRefused) {
    const std::string content(512 * 1024, 'x');
    const auto name = publish("0.2.0", content);
    const std::uint64_t listed = 200 * 1024;
    // The third field overrides the size that would be taken from the content: the feed says
    // 204800 bytes while the store serves 524288.
    feed(listing(1, "0.2.0", {{name, content, listed}}));
    auto offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    std::uint64_t received = 0;
    const auto cut = updater().download_and_install(
        **offered, {}, [&](const update::DownloadEvent& event) { received += event.chunk_length; });
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find(std::to_string(listed)), std::string::npos) << cut.error();
    // Up to 64 KiB beyond the listed size may arrive before the cut: 204800 + 65536 = 270336
    // bytes, still well short of the full 524288.
    EXPECT_LE(received, listed + 64 * 1024);

    // The listed size, but the digest of other bytes.
    auto forged = listing(2, "0.2.0", {{name, std::string(content.size(), 'y'), std::nullopt}});
    feed(forged);
    // Checked again because the earlier offer still carries the entry from sequence 1, with its
    // smaller size.
    offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    const auto mismatch = updater().download_and_install(**offered, {}, nullptr);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_NE(mismatch.error().find("is not the one the signed feed lists"), std::string::npos)
        << mismatch.error();
    EXPECT_EQ(read_file(executable), "the running program");
    EXPECT_EQ(host->cleanups, 0);
}

TEST_F(FeedAttacks, AFileLongerThanListedFromAServerThatSendsNoLengthIsCutInTheMiddleOfTheBody) {
    // The release's address answered by a file server that sends more than the listed size in
    // chunks, with no Content-Length to cut it at the head.
    std::atomic<std::uint64_t> sent{0};
    // Declared after the counter, so it is destroyed first and its handler, which holds a
    // reference to the counter, cannot outlive it. The counter is atomic because the server's
    // thread adds to it while the test reads it.
    test_support::TestServer files;
    files.routes().Get("/BrambleDock_0.2.0.AppImage",
                       [&](const httplib::Request&, httplib::Response& response) {
                           response.set_chunked_content_provider(
                               "application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
                                   const std::string piece(16 * 1024, 'x');
                                   // A failed write means the client has closed the connection;
                                   // returning false ends the body there.
                                   if (!sink.write(piece.data(), piece.size()))
                                       return false;
                                   sent += piece.size();
                                   // Stops after 64 MiB, or 4096 pieces, so the test ends even if
                                   // the client never cuts the download.
                                   return sent < (64u << 20);
                               });
                       });
    files.start();
    const std::string content(512 * 1024, 'x');
    const auto name = publish("0.2.0", content);
    const std::uint64_t listed = 200 * 1024;
    feed(listing(1, "0.2.0", {{name, content, listed}}));
    // The offer comes from the store as usual, and only its download address is changed
    // afterwards, so the size and digest from the signed feed still apply to what the other server
    // sends.
    auto offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    (*offered)->download_url = files.url("/" + name);
    std::uint64_t received = 0;
    const auto cut = updater().download_and_install(
        **offered, {}, [&](const update::DownloadEvent& event) { received += event.chunk_length; });
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find(std::to_string(listed)), std::string::npos) << cut.error();
    EXPECT_LE(received, listed + 64 * 1024);
    EXPECT_GT(received, listed / 2) << "cut in the middle of the body, not at its head";
    // Shows that the server really went past the limit and did not stop short by itself: twelve
    // pieces make 196608 bytes, and the thirteenth brings it to 212992, above the listed 204800.
    EXPECT_GT(sent.load(), listed);
    EXPECT_EQ(read_file(executable), "the running program");
    EXPECT_EQ(host->cleanups, 0);
}

TEST_F(FeedAttacks, AnOfferOlderThanOneSeenIsRefused) {
    const std::string content = "release 1.5";
    const auto newer = publish("1.5.0", content);
    feed(listing(1, "1.5.0", {{newer, content, std::nullopt}}));
    // This check is what records 1.5.0 for the product; without it there would be nothing for
    // 1.4.0 to be older than.
    ASSERT_TRUE(updater().check({}).ok());
    // A validly signed later feed that goes back to 1.4.0.
    const auto older = publish("1.4.0", "release 1.4");
    // Sequence 2 follows 1, so the sequence rule is satisfied and the refusal has to come from
    // comparing the listed version with the remembered one.
    feed(listing(2, "1.4.0", {{older, "release 1.4", std::nullopt}}));
    const auto checked = updater().check({});
    ASSERT_FALSE(checked.ok());
    EXPECT_NE(checked.error().find("lists version 1.4.0 for linux-x86_64, older than 1.5.0 already seen"),
              std::string::npos)
        << checked.error();
}

TEST_F(FeedAttacks, AfterARotationTheOldKeyIsRefused) {
    const auto successor = publisher.another_key("successor");
    ASSERT_TRUE(successor);
    auto announcing = listing(1, "0.1.1", {});
    // The announcement travels inside a feed signed by the current key, so trust passes from the
    // old key to the new one.
    announcing.next_key = successor->setting;
    feed(announcing);
    ASSERT_TRUE(updater().check({}).ok());
    EXPECT_EQ(update::load_feed_state(state_file(), "").successor, successor->setting);

    // Accepted because the previous check remembered the successor. Seeing a feed signed by it
    // makes the successor the current key in the state file, although the updater is still
    // configured with the original one.
    feed(listing(2, "0.1.1", {}), successor);
    auto rotated = updater().check({});
    ASSERT_TRUE(rotated.ok()) << rotated.error();
    EXPECT_EQ(update::load_feed_state(state_file(), "").key, successor->setting);

    // The sequence is newer and the timestamp has an hour left, so the retired key is the only
    // reason to refuse.
    serve_instead(listing(3, "0.1.1", {}), publisher.feed_key(), now() + 3600);
    const auto by_old_key = updater().check({});
    ASSERT_FALSE(by_old_key.ok());
    EXPECT_NE(by_old_key.error().find("signed by a key this program does not trust"), std::string::npos)
        << by_old_key.error();
}

// Once the feeds are signed by the successor, so are the releases: one signed by the successor
// is accepted, and one still signed by the retired key is refused.
TEST_F(FeedAttacks, AfterARotationReleasesAreCheckedWithTheSuccessor) {
    const auto successor = publisher.another_key("successor");
    ASSERT_TRUE(successor);
    auto announcing = listing(1, "0.1.1", {});
    announcing.next_key = successor->setting;
    feed(announcing);
    // The rotation takes two checks: this one learns the successor from the announcement, and the
    // one after the next feed sees that key in use and switches to it.
    ASSERT_TRUE(updater().check({}).ok());
    feed(listing(2, "0.1.1", {}), successor);
    ASSERT_TRUE(updater().check({}).ok());

    const std::string by_old = "release 0.2.0 signed by the retired key";
    const auto old_file = publish("0.2.0", by_old);
    // The feed is signed by the successor and lists the file's true size and digest, so the check
    // succeeds. The release's own signature is judged only in download, which is where the retired
    // key is refused.
    feed(listing(3, "0.2.0", {{old_file, by_old, std::nullopt}}), successor);
    auto offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered.value());
    const auto refused = updater().download(**offered, {}, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("signature"), std::string::npos) << refused.error();

    const std::string by_new = "release 0.3.0 signed by the successor";
    // Here both the release and its feed are signed by the successor. The updater's settings still
    // name the original key, so this download passes only if the key is taken from the remembered
    // feed state.
    const auto new_file = publish("0.3.0", by_new, successor);
    feed(listing(4, "0.3.0", {{new_file, by_new, std::nullopt}}), successor);
    offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered.value());
    const auto downloaded = updater().download(**offered, {}, nullptr);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
}

} // namespace
} // namespace brambledock::store::testing
