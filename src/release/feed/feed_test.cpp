/*
 * Exercises feed acceptance, key rotation, offer judging and the two document formats, using
 * freshly generated keys and a fixed clock. A FeedText describes the wanted feed, the fixture
 * turns it into JSON, signs it and adds a matching timestamp, and the result goes through
 * accept_feed just as served texts would. Tests about refusals start from a feed that would
 * otherwise pass and change what the case is about. The format tests skip signing and call the
 * parsers directly.
 */
#include "release/byte_text.h"
#include "release/feed/feed.h"
#include "release/feed/feed_rules.h"
#include "release/feed/minisign_signer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace brambledock::release {
namespace {

// 2025-06-15T15:06:40Z, passed in as the clock so that expiry results do not depend on when the
// tests run.
constexpr std::int64_t now = 1'750'000'000;
constexpr std::int64_t day = 86'400;

// A key made here, signing as minisign would; its public half as the updater's setting.
struct TestKey {
    minisign::SecretKey secret;
    std::string setting;

    TestKey() {
        // sodium_init returns 1 when the library is already initialised, as it is for each key
        // after the first, so anything from 0 up is success.
        EXPECT_GE(sodium_init(), 0);
        std::array<unsigned char, 32> public_key{};
        // crypto_sign_keypair insists on an output for the public half. It is not used afterwards,
        // because the setting below is made from `secret`.
        crypto_sign_keypair(public_key.data(), secret.secret_key.data());
        // A minisign signature carries the id of its key, so random ids keep the fixture's keys
        // distinguishable. This has to come before public_key_text, whose output includes the id.
        randombytes_buf(secret.key_id.data(), secret.key_id.size());
        setting = to_base64(minisign::public_key_text(secret));
    }
    std::string sign(std::string_view text) const { return minisign::sign(secret, text, "feed"); }
};

// Borrows the production writer to format the date: it writes a throwaway timestamp with this
// expiry and reads the member back. The other values do not matter.
std::string iso(std::int64_t seconds) {
    return nlohmann::json::parse(write_feed_timestamp({"program", 0, {}, seconds}))["expires"];
}

std::string digest_hex(std::string_view bytes) {
    return to_hex(blake2b_512(bytes));
}

// The parts of a feed that tests vary, with defaults that make a valid one. The modifiers return
// changed copies, so they can be chained on a temporary, as in at(6, "1.5.0").expiring(now - 1).
struct FeedText {
    std::uint64_t sequence = 1;
    std::string version = "0.2.0";
    std::int64_t expires = now + 30 * day;
    std::optional<std::string> next_key;
    std::string product = "linux-x86_64-deb";
    std::string name = "program";

    FeedText expiring(std::int64_t at) const {
        return with([&](FeedText& f) { f.expires = at; });
    }
    FeedText announcing(const std::string& key) const {
        return with([&](FeedText& f) { f.next_key = key; });
    }
    FeedText named(const std::string& feed) const {
        return with([&](FeedText& f) { f.name = feed; });
    }

private:
    // Copies first and then applies the change, which is why the modifiers can be const.
    template <class Change> FeedText with(Change change) const {
        FeedText copy = *this;
        change(copy);
        return copy;
    }
};

FeedText at(std::uint64_t sequence, std::string version = "0.2.0") {
    FeedText text;
    text.sequence = sequence;
    text.version = std::move(version);
    return text;
}

// The key pairs are members, so each test gets its own four and no signature carries over between
// tests.
class FeedRules : public ::testing::Test {
protected:
    TestKey release_key, successor_key, other_key, timestamp_key;

    std::string feed_text(const FeedText& wanted) const {
        // nlohmann reads a list of string-led pairs as an object, so the extra brace level around
        // the file entry is what makes `files` an array of one. The size 3 is the length of "deb",
        // the text whose digest is listed.
        nlohmann::ordered_json feed{
            {"feed", wanted.name},
            {"sequence", wanted.sequence},
            {"expires", iso(wanted.expires)},
            {"timestamp_key", timestamp_key.setting},
            {"products",
             {{wanted.product,
               {{"version", wanted.version},
                {"files", {{{"name", "app.deb"}, {"blake2b", digest_hex("deb")}, {"size", 3}}}}}}}}};
        // Added only when wanted, so that a feed without an announcement lacks the member
        // altogether.
        if (wanted.next_key)
            feed["next_key"] = *wanted.next_key;
        return feed.dump(2);
    }

    // `by` signs the feed alone; the timestamp is signed by timestamp_key whatever `by` is. The
    // default expiry of one day lies within the two days accept_feed allows.
    SignedFeed signed_feed(const FeedText& wanted, const TestKey& by,
                           std::int64_t timestamp_expires = now + day) const {
        // Built once and reused, because the signature and the timestamp's digest must cover the
        // same bytes that are served.
        const auto text = feed_text(wanted);
        const auto timestamp =
            write_feed_timestamp({wanted.name, wanted.sequence, blake2b_512(text), timestamp_expires});
        return {text, by.sign(text), timestamp, timestamp_key.sign(timestamp)};
    }

    // With sequence 0 and no remembered versions, neither the replay nor the rollback rule can
    // refuse the first feed.
    FeedState fresh() const {
        FeedState state;
        state.key = release_key.setting;
        return state;
    }
};

TEST_F(FeedRules, ACurrentFeedIsAcceptedAndRemembered) {
    auto accepted = accept_feed(fresh(), "program", signed_feed(at(3), release_key), now);
    ASSERT_TRUE(accepted.ok()) << accepted.error().text;
    EXPECT_EQ(accepted->state.sequence, 3u);
    EXPECT_EQ(accepted->state.versions.at("linux-x86_64-deb"), "0.2.0");
    EXPECT_EQ(accepted->state.verified_at, now);
    EXPECT_EQ(accepted->state.key, release_key.setting);
    const auto& file = accepted->feed.products.at("linux-x86_64-deb").files.at(0);
    EXPECT_EQ(file.size, 3u);
    // The digest went out as hex in the JSON, so equality here shows that it was decoded back to
    // the same 64 bytes.
    EXPECT_EQ(file.blake2b, blake2b_512("deb"));
}

TEST_F(FeedRules, EachAttackIsRefusedForItsOwnReason) {
    // Against this memory, sequence 6 with version 1.5.0 is acceptable, which makes it the
    // starting point for most cases below.
    auto seen = fresh();
    seen.sequence = 5;
    seen.versions["linux-x86_64-deb"] = "1.5.0";

    auto tampered = signed_feed(at(6, "1.5.0"), release_key);
    // Changed after signing, so the signature still names the trusted key and the expected failure
    // is BadSignature, not KeyNotTrusted.
    tampered.feed.replace(tampered.feed.find("1.5.0"), 5, "9.9.9");
    auto other_timestamp = signed_feed(at(6, "1.5.0"), release_key);
    // This timestamp is unexpired and correctly signed, but it was written for sequence 7, so the
    // mismatch with the feed is all there is to refuse.
    other_timestamp.timestamp = signed_feed(at(7, "1.5.0"), release_key).timestamp;
    other_timestamp.timestamp_signature = timestamp_key.sign(other_timestamp.timestamp);
    auto timestamp_by_release_key = signed_feed(at(6, "1.5.0"), release_key);
    // The release key is trusted for the feed but not for its timestamp, which must come from the
    // key the feed names.
    timestamp_by_release_key.timestamp_signature = release_key.sign(timestamp_by_release_key.timestamp);

    struct Case {
        const char* attack;
        SignedFeed served;
        FeedFailure failure;
        const char* text;
    };
    // Some rows depend on the order of checks in accept_feed. The games feed carries the default
    // version 0.2.0, below the remembered 1.5.0, yet WrongFeed is expected because the name is
    // compared first. The replayed feed keeps version 1.5.0 so that its sequence alone is at
    // fault.
    const Case cases[] = {
        {"a replayed older feed", signed_feed(at(4, "1.5.0"), release_key), FeedFailure::Replayed,
         "older (sequence 4) than one already seen (sequence 5)"},
        {"an expired feed", signed_feed(at(6, "1.5.0").expiring(now - 1), release_key),
         FeedFailure::FeedExpired, "has expired"},
        {"an expired timestamp", signed_feed(at(6, "1.5.0"), release_key, now - 60),
         FeedFailure::TimestampExpired, "the store has not vouched"},
        {"a timestamp for a year", signed_feed(at(6, "1.5.0"), release_key, now + 365 * day),
         FeedFailure::TimestampTooLong, "longer than a timestamp may"},
        {"a timestamp of another feed", other_timestamp, FeedFailure::TimestampNotVouching,
         "vouches for another"},
        {"a timestamp not by the timestamp key", timestamp_by_release_key, FeedFailure::KeyNotTrusted,
         "timestamp is signed by a key"},
        {"a feed signed by another key", signed_feed(at(6, "1.5.0"), other_key), FeedFailure::KeyNotTrusted,
         "update feed is signed by a key this program does not trust"},
        {"a feed changed after signing", tampered, FeedFailure::BadSignature, "signature does not verify"},
        {"1.4 offered after 1.5 was seen", signed_feed(at(6, "1.4.0"), release_key),
         FeedFailure::VersionRolledBack, "lists version 1.4.0 for linux-x86_64-deb, older than 1.5.0"},
        {"the games feed for the program feed", signed_feed(at(6).named("games"), release_key),
         FeedFailure::WrongFeed, "games feed"},
    };
    for (const auto& test : cases) {
        auto accepted = accept_feed(seen, "program", test.served, now);
        ASSERT_FALSE(accepted.ok()) << test.attack;
        EXPECT_EQ(accepted.error().failure, test.failure) << test.attack << ": " << accepted.error().text;
        // The code alone is not enough: KeyNotTrusted is expected both for the feed and for its
        // timestamp, and the text tells which document was refused.
        EXPECT_NE(accepted.error().text.find(test.text), std::string::npos)
            << test.attack << ": " << accepted.error().text;
    }
    // The same sequence again (the store re-signed only the timestamp) is the current feed.
    EXPECT_TRUE(accept_feed(seen, "program", signed_feed(at(5, "1.5.0"), release_key), now).ok());
}

TEST_F(FeedRules, TheAnnouncedSuccessorReplacesTheKeyOnceItSigns) {
    auto announced = accept_feed(fresh(), "program",
                                 signed_feed(at(1).announcing(successor_key.setting), release_key), now);
    ASSERT_TRUE(announced.ok()) << announced.error().text;
    // An announcement only records the successor; the key in force changes when the successor
    // first signs.
    EXPECT_EQ(announced->state.key, release_key.setting);
    EXPECT_EQ(announced->state.successor, successor_key.setting);
    // Until the successor signs, the old key still may (the publisher switches when ready).
    auto still_old = accept_feed(announced->state, "program", signed_feed(at(2), release_key), now);
    ASSERT_TRUE(still_old.ok()) << still_old.error().text;

    // Starts again from the announced state, in which both keys are accepted, so this does not
    // build on the feed the old key signed above.
    auto rotated = accept_feed(announced->state, "program", signed_feed(at(3), successor_key), now);
    ASSERT_TRUE(rotated.ok()) << rotated.error().text;
    EXPECT_EQ(rotated->state.key, successor_key.setting);
    EXPECT_FALSE(rotated->state.successor);

    // Sequence 4 is above the 3 just accepted, so the retired key is the reason for the refusal,
    // not a replay.
    auto by_old_key = accept_feed(rotated->state, "program", signed_feed(at(4), release_key), now);
    ASSERT_FALSE(by_old_key.ok());
    EXPECT_EQ(by_old_key.error().failure, FeedFailure::KeyNotTrusted);
    // A key nobody announced is never taken up.
    auto by_other = accept_feed(fresh(), "program", signed_feed(at(1), other_key), now);
    ASSERT_FALSE(by_other.ok());
    EXPECT_EQ(by_other.error().failure, FeedFailure::KeyNotTrusted);
}

TEST_F(FeedRules, TheCheckAnswerIsHeldToTheFeed) {
    // `feed` is a copy, which matters because the result it is taken from is a temporary that ends
    // with this statement.
    const auto feed = accept_feed(fresh(), "program", signed_feed(at(1), release_key), now)->feed;
    // The feed lists only the first, more specific key, so that is the entry the cases are judged
    // against.
    const std::vector<std::string> keys{"linux-x86_64-deb", "linux-x86_64"};
    struct Case {
        const char* answer;
        std::string running;
        std::optional<Offer> offer;
        // Empty means the answer must be accepted.
        std::optional<FeedFailure> failure;
    };
    const Case cases[] = {
        {"no update while 0.2.0 is listed", "0.1.1", std::nullopt, FeedFailure::NoUpdateWhileListed},
        {"no update, and none listed", "0.2.0", std::nullopt, std::nullopt},
        {"the listed release", "0.1.1", Offer{"0.2.0", "app.deb"}, std::nullopt},
        {"the listed release written v0.2.0", "0.1.1", Offer{"v0.2.0", "app.deb"}, std::nullopt},
        {"another version", "0.1.1", Offer{"0.3.0", "app.deb"}, FeedFailure::VersionNotListed},
        {"a file not listed", "0.1.1", Offer{"0.2.0", "other.deb"}, FeedFailure::FileNotListed},
    };
    for (const auto& test : cases) {
        auto judged = judge_offer(feed, keys, test.running, test.offer);
        if (test.failure) {
            ASSERT_FALSE(judged.ok()) << test.answer;
            EXPECT_EQ(judged.error().failure, *test.failure) << test.answer << ": " << judged.error().text;
        } else {
            ASSERT_TRUE(judged.ok()) << test.answer << ": " << judged.error().text;
            // An accepted offer must yield its file, and an accepted "no update" must yield none.
            EXPECT_EQ(judged->has_value(), test.offer.has_value()) << test.answer;
        }
    }
    // Neither Windows key is in the feed, so an offer is refused even though its version and file
    // name are listed for Linux.
    auto elsewhere =
        judge_offer(feed, {"windows-x86_64-nsis", "windows-x86_64"}, "0.1.1", Offer{"0.2.0", "app.deb"});
    ASSERT_FALSE(elsewhere.ok());
    EXPECT_EQ(elsewhere.error().failure, FeedFailure::ProductNotListed);
    // For the same unlisted platform, "no update" is accepted, since the feed has nothing to
    // contradict it.
    EXPECT_TRUE(judge_offer(feed, {"windows-x86_64"}, "0.1.1", std::nullopt).ok());
}

TEST(FeedFormat, FaultyFeedsNameTheirFault) {
    struct Case {
        const char* text;
        const char* fault;
    };
    // Most of these texts stop at the faulty member and so lack later ones too. They pass only
    // while parse_feed reports the earlier fault first: the "nightly" row, for example, also has
    // no `expires`.
    const Case cases[] = {
        {R"([1])", "not a JSON object"},
        {R"({"feed":"program","feed":"games"})", "`feed` twice"},
        {R"({"feed":"nightly","sequence":1})", "\"program\" or \"games\""},
        {R"({"feed":"program","sequence":-1})", "`sequence`"},
        {R"({"feed":"program","sequence":1,"expires":"2025-01-01"})", "`expires`"},
        {R"({"feed":"program","sequence":1,"expires":"2025-01-01T00:00:00Z","timestamp_key":"xyz"})",
         "`timestamp_key`"},
    };
    for (const auto& test : cases) {
        auto feed = parse_feed(test.text);
        ASSERT_FALSE(feed.ok()) << test.text;
        EXPECT_NE(feed.error().find(test.fault), std::string::npos) << test.text << ": " << feed.error();
    }
}

TEST(FeedFormat, TimestampsReadBackWhatWasWritten) {
    const FeedTimestamp timestamp{"games", 42, blake2b_512("feed"), 1'700'000'000};
    const auto text = write_feed_timestamp(timestamp);
    // Checked against a known date because reading back alone would miss an error that writer and
    // parser share, such as the same offset applied in both directions.
    EXPECT_NE(text.find("\"2023-11-14T22:13:20Z\""), std::string::npos) << text;
    auto read = parse_feed_timestamp(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->feed, "games");
    EXPECT_EQ(read->sequence, 42u);
    EXPECT_EQ(read->feed_blake2b, timestamp.feed_blake2b);
    EXPECT_EQ(read->expires, timestamp.expires);
}

} // namespace
} // namespace brambledock::release
