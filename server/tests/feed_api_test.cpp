// Importing a signed feed, re-signing its timestamp and serving both, with the real minisign.
#include "release/feed/feed_rules.h"
#include "server/api/server_settings.h"
#include "server/tests/feed_publisher.h"
#include "server/tests/test_store.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

// The tests copy this feed and change single fields, so a refusal points at the field that was
// changed. A zero expires is accepted at the current time, so it works as no expiry date. The
// nullopt after the file's content leaves the listed size to be taken from that content.
const FeedContent program_feed{
    .sequence = 3,
    .expires = 0,
    .products = {{"linux-x86_64", "0.2.0", {{"BrambleDock_0.2.0.AppImage", "release bytes", std::nullopt}}}},
    .next_key = std::nullopt,
};

FeedContent with_sequence(std::uint64_t sequence) {
    auto content = program_feed;
    content.sequence = sequence;
    return content;
}

// Fetches the feed as a client would. The checks are EXPECT because ASSERT needs a function
// returning void; after a failed check the function still goes on to parse the body.
release::SignedFeed served(const TestStore& store, const std::string& name = "program") {
    const auto answer = store.client().Get("/api/feed.php?name=" + name);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    const auto json = json_of(answer);
    // SignedFeed is filled by position: feed, its signature, timestamp, its signature. Swapping
    // two of them would still compile.
    return {json["feed"], json["signature"], json["timestamp"], json["timestamp_signature"]};
}

TEST(FeedApi, AnImportedFeedIsServedWithATimestampTheRealToolVerifies) {
    TestStore store;
    TemporaryFolder folder;
    FeedPublisher publisher(store, folder.path());
    if (!publisher.ready()) {
        GTEST_SKIP() << "minisign is not installed";
    }
    // A known name with nothing imported is 404, while a name the store does not know is 400, so
    // the two cases stay distinguishable.
    EXPECT_EQ(store.client().Get("/api/feed.php?name=program")->status, 404);
    EXPECT_EQ(store.client().Get("/api/feed.php?name=nightly")->status, 400);

    const auto imported = publisher.import(program_feed);
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(imported.out.find("sequence 3"), std::string::npos) << imported.out;
    const auto before_timestamp = served(store);
    // The text must come back byte for byte, since both the signature and the digest in the
    // timestamp are made over the exact text. An import alone leaves the timestamp empty; the
    // endpoint still answers 200.
    EXPECT_EQ(before_timestamp.feed, publisher.feed_text(program_feed));
    EXPECT_TRUE(before_timestamp.timestamp.empty());

    const auto stamped = publisher.timestamp(24);
    ASSERT_EQ(stamped.code, 0) << stamped.err;
    const auto feed = served(store);
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // minisign runs. Binary mode keeps the signed bytes unchanged, and minisign looks for the
    // signature at the file's name plus .minisig.
    std::ofstream(folder.path() / "timestamp.json", std::ios::binary) << feed.timestamp;
    std::ofstream(folder.path() / "timestamp.json.minisig", std::ios::binary) << feed.timestamp_signature;
    const auto verify = "minisign -V -q -p '" + publisher.timestamp_key().public_key.string() + "' -m '" +
                        (folder.path() / "timestamp.json").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << feed.timestamp_signature;

    release::FeedState state;
    state.key = publisher.feed_key().setting;
    // Taken once, after stamping, so the later comparison cannot race the clock: a 24-hour stamp
    // made at or before now ends by now + 86400, and the check at now + 86401 is past it.
    const auto now = system_clock_seconds();
    auto accepted = release::accept_feed(state, "program", feed, now);
    ASSERT_TRUE(accepted.ok()) << accepted.error().text;
    EXPECT_EQ(accepted->state.sequence, 3u);
    // Vouched for a day at most: a client a day and more later sees it expired.
    auto later = release::accept_feed(state, "program", feed, now + 24 * 3600 + 1);
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().failure, release::FeedFailure::TimestampExpired);

    // A newer feed: its old timestamp no longer vouches for it until re-signed.
    ASSERT_EQ(publisher.import(with_sequence(4)).code, 0);
    auto stale = release::accept_feed(state, "program", served(store), now);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().failure, release::FeedFailure::TimestampNotVouching);
    ASSERT_EQ(publisher.timestamp(1).code, 0);
    // An hour's timestamp is enough here, since now was read before this stamp was made.
    EXPECT_TRUE(release::accept_feed(state, "program", served(store), now).ok());
}

TEST(FeedApi, TheCommandsRefuseWhatWouldMisleadClients) {
    TestStore store;
    TemporaryFolder folder;
    FeedPublisher publisher(store, folder.path());
    if (!publisher.ready()) {
        GTEST_SKIP() << "minisign is not installed";
    }
    EXPECT_NE(publisher.timestamp().err.find("no program feed has been imported"), std::string::npos);
    ASSERT_EQ(publisher.import(program_feed).code, 0);
    const auto other = publisher.another_key("other");
    ASSERT_TRUE(other);

    // Sequence 9 is above the published 3, so the sequence rule passes and the expiry a minute ago
    // is what gets refused. The next feed uses 9 for the same reason.
    auto expired = program_feed;
    expired.sequence = 9;
    expired.expires = system_clock_seconds() - 60;
    auto own_timestamp_key = with_sequence(9);
    own_timestamp_key.next_key = publisher.timestamp_key().setting;

    struct Case {
        const char* what;
        CommandRun run;
        int code;
        const char* text;
    };
    // The commands run here, in the order written, while the array is being filled; the loop below
    // only compares their results. As they are refused, the published sequence stays 3 for the
    // later rows. Exit code 1 marks a refusal over content or keys, 2 an argument outside what the
    // command takes.
    const Case cases[] = {
        {"the same sequence again", publisher.import(with_sequence(3)), 1,
         "must be above that of the published one (3)"},
        {"an older sequence", publisher.import(with_sequence(2)), 1, "must be above"},
        {"an expired feed", publisher.import(expired), 1, "already expired"},
        {"the timestamp key announced to sign feeds", publisher.import(own_timestamp_key), 1,
         "never the one that signs the feed"},
        {"a timestamp by another key", publisher.timestamp(24, other->secret_key), 1,
         "another timestamp key"},
        {"a timestamp by the feed's own key", publisher.timestamp(24, publisher.feed_key().secret_key), 1,
         "another timestamp key"},
        {"a timestamp for two days", publisher.timestamp(48), 2, "from 1 to 24"},
        {"an unknown feed", publisher.timestamp(24, std::nullopt, "nightly"), 2, "expected program or games"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.run.code, test.code) << test.what << ": " << test.run.err;
        EXPECT_NE(test.run.err.find(test.text), std::string::npos) << test.what << ": " << test.run.err;
    }

    // Signed by a key other than the one given to check it.
    const auto file = folder.path() / "forged.json";
    // Sequence 10 would be acceptable, which leaves the signature as the reason for refusal.
    std::ofstream(file, std::ios::binary) << publisher.feed_text(with_sequence(10));
    minisign_sign(*other, file);
    // Run directly rather than through the publisher, so that the key that signed the file and the
    // one passed as --pubkey can differ.
    const auto forged = run_command({"import-feed", "--db", store.database_path().string(), "--releases",
                                     store.release_folder().string(), "--name", "program", "--feed",
                                     file.string(), "--signature", file.string() + ".minisig", "--pubkey",
                                     publisher.feed_key().public_key.string()});
    EXPECT_EQ(forged.code, 1);
    EXPECT_NE(forged.err.find("not signed by the given public key"), std::string::npos) << forged.err;
    // After the whole series of refusals, the first import is still what clients get.
    const auto feed = served(store);
    EXPECT_NE(feed.feed.find("\"sequence\": 3"), std::string::npos) << feed.feed;
}

} // namespace
} // namespace brambledock::store::testing
