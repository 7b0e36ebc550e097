/*
 * Checks the feed rules on feeds and offers built in memory, with real key pairs and signatures
 * but no network. A published file yields both its feed entry and its fields in an offer from the
 * same bytes, so the two agree unless a case mixes files, keys, versions or platforms on purpose.
 * One table drives the offer check, the other the translation of feed failures into package
 * faults.
 */
#include "games/updates/games_feed_rules.h"
#include "release/byte_text.h"
#include "release/feed/minisign_signer.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace brambledock::games {
namespace {

using release::FeedFile;

// Each instance draws a new key pair, so two of them stand for two unrelated signers.
struct GamesKey {
    release::minisign::SecretKey secret;
    std::string setting;

    GamesKey() {
        // libsodium must be initialised before keys are made. It answers 0 the first time and 1
        // when that was already done, which happens as several keys are built; only a negative
        // value is a failure.
        EXPECT_GE(sodium_init(), 0);
        // Needed by the call but not kept: libsodium's Ed25519 secret key carries the public key
        // in its second half, so the public text below can be made from the secret alone.
        std::array<unsigned char, 32> public_key{};
        crypto_sign_keypair(public_key.data(), secret.secret_key.data());
        randombytes_buf(secret.key_id.data(), secret.key_id.size());
        // The same Base64 form of the key text that hold_offer_to_games_feed decodes from its
        // games_pubkey argument.
        setting = release::to_base64(release::minisign::public_key_text(secret));
    }
    // The Base64 signature an offer carries for a file of `content`.
    std::string sign(const std::string& content) const {
        return release::to_base64(release::minisign::sign(secret, content, "game:7"));
    }
};

// A file as the store publishes it: its bytes, the feed's entry for them, and the offer's fields.
struct Published {
    std::string name;
    std::string content;
    // Digest and size are computed from the content, so an entry can't disagree with its own file.
    FeedFile listed() const { return {name, release::blake2b_512(content), content.size()}; }
};

// package_1 and package_2 have the same name and the same 3000 bytes of length and differ only in
// content. Name and size therefore can't tell them apart; only the signature over the listed
// digest can. The two patches are paired in the same way with 300 bytes.
const Published package_1{"game-1.1.0.tar.zst", std::string(3000, 'a')};
const Published patch_1{"game-1.0.0-1.1.0.patch", std::string(300, 'p')};
// The same names rebuilt and published again in a later feed.
const Published package_2{"game-1.1.0.tar.zst", std::string(3000, 'b')};
const Published patch_2{"game-1.0.0-1.1.0.patch", std::string(300, 'q')};

// The defaults describe game 7 at 1.1.0 on Linux, which is what offer_of offers, so a case spells
// out only the part it wants to be wrong.
release::Feed feed_listing(std::vector<FeedFile> files, std::string version = "1.1.0",
                           std::string product = "7/linux-x86_64") {
    release::Feed feed;
    feed.name = "games";
    feed.sequence = 4;
    feed.products[product] = release::FeedProduct{std::move(version), false, std::nullopt, std::move(files)};
    return feed;
}

// Signs each file's real content with `key`, so passing another key gives valid signatures from
// the wrong signer. The addresses end in a query, which the rules have to cut off before they can
// find the listed name.
UpdateOffer offer_of(const GamesKey& key, const Published& package, std::vector<Published> patches = {},
                     std::string version = "1.1.0") {
    UpdateOffer offer;
    offer.package = {7,
                     version,
                     package.content.size(),
                     9000,
                     key.sign(package.content),
                     "https://store.example/games/3/" + package.name + "?user=1&sig=ab"};
    for (const auto& patch : patches) {
        offer.patches.push_back({"1.0.0", version, patch.content.size(), key.sign(patch.content),
                                 "https://store.example/game-patches/5/" + patch.name + "?user=1"});
    }
    return offer;
}

TEST(GamesFeedRules, EveryOfferedFileMustBeTheOneListedInTheSameFeed) {
    const GamesKey key;
    const GamesKey other_key;
    // Only the announced size changes, to 3001; the signature still fits the listed digest, so the
    // size comparison alone has to refuse it.
    auto longer = offer_of(key, package_1);
    longer.package.size += 1; // the listed file's signature, announced larger
    // Lists the second build of both files. The first build then plays the earlier feed: its names
    // are found here, but its signatures don't fit the listed digests. Mixing one old and one new
    // file gives NotListedTogether, two old ones NotInFeed.
    const auto both_listed = feed_listing({package_2.listed(), patch_2.listed()});
    const struct {
        const char* what;
        release::Feed feed;
        UpdateOffer offer;
        std::optional<PackageFault> fault; // none: held
    } cases[] = {
        {"a listed package", feed_listing({package_1.listed()}), offer_of(key, package_1), std::nullopt},
        {"a listed package and patch", both_listed, offer_of(key, package_2, {patch_2}), std::nullopt},
        {"a version written with a v", feed_listing({package_1.listed()}),
         offer_of(key, package_1, {}, "v1.1.0"), std::nullopt},
        {"another game listed", feed_listing({package_1.listed()}, "1.1.0", "8/linux-x86_64"),
         offer_of(key, package_1), PackageFault::NotInFeed},
        {"the game listed for another platform",
         feed_listing({package_1.listed()}, "1.1.0", "7/windows-x86_64"), offer_of(key, package_1),
         PackageFault::NotInFeed},
        {"an older version offered", feed_listing({package_1.listed()}, "1.2.0"), offer_of(key, package_1),
         PackageFault::NotInFeed},
        {"a package not listed", feed_listing({patch_1.listed()}), offer_of(key, package_1),
         PackageFault::NotInFeed},
        {"other bytes under the listed name", feed_listing({package_2.listed()}), offer_of(key, package_1),
         PackageFault::NotInFeed},
        {"announced larger than listed", feed_listing({package_1.listed()}), longer, PackageFault::NotInFeed},
        {"signed by another key", feed_listing({package_1.listed()}), offer_of(other_key, package_1),
         PackageFault::NotInFeed},
        {"a patch not listed", feed_listing({package_2.listed()}), offer_of(key, package_2, {patch_2}),
         PackageFault::NotInFeed},
        {"this feed's package with an earlier feed's patch", both_listed, offer_of(key, package_2, {patch_1}),
         PackageFault::NotListedTogether},
        {"an earlier feed's package with this feed's patch", both_listed, offer_of(key, package_1, {patch_2}),
         PackageFault::NotListedTogether},
        {"both from an earlier feed", both_listed, offer_of(key, package_1, {patch_1}),
         PackageFault::NotInFeed},
    };
    for (const auto& c : cases) {
        // The platform and the trusted key are the same for all rows, so a row can vary only its
        // feed and its offer.
        const auto held = hold_offer_to_games_feed(c.feed, "linux-x86_64", c.offer, key.setting);
        if (!c.fault) {
            // The message is built only if the expectation fails, so error() isn't read on an
            // offer that was held.
            EXPECT_TRUE(held.ok()) << c.what << ": " << held.error().detail;
            continue;
        }
        // Stops the whole test, not just this row, because the lines below read the error.
        ASSERT_FALSE(held.ok()) << c.what;
        EXPECT_EQ(held.error().kind, FailureKind::Feed) << c.what;
        EXPECT_EQ(held.error().fault, *c.fault) << c.what << ": " << held.error().detail;
        // The offer's addresses carry a user and a signature in their query, so the detail may
        // name the file but must not contain any of the address.
        EXPECT_EQ(held.error().detail.find("store.example"), std::string::npos) << "the address is not named";
    }
}

// The last four rows have no case of their own in the switch and check its default: whatever is
// neither stale nor replayed is reported as not authentic.
TEST(GamesFeedRules, ARefusedFeedSaysWhetherItWasStaleReplayedOrNotAuthentic) {
    using release::FeedFailure;
    const struct {
        FeedFailure failure;
        PackageFault fault;
    } cases[] = {
        {FeedFailure::FeedExpired, PackageFault::FeedStale},
        {FeedFailure::TimestampExpired, PackageFault::FeedStale},
        {FeedFailure::TimestampTooLong, PackageFault::FeedStale},
        {FeedFailure::Replayed, PackageFault::FeedReplayed},
        {FeedFailure::VersionRolledBack, PackageFault::FeedReplayed},
        {FeedFailure::KeyNotTrusted, PackageFault::FeedNotAuthentic},
        {FeedFailure::BadSignature, PackageFault::FeedNotAuthentic},
        {FeedFailure::WrongFeed, PackageFault::FeedNotAuthentic},
        {FeedFailure::TimestampNotVouching, PackageFault::FeedNotAuthentic},
    };
    for (const auto& c : cases) {
        // "why" stands in for the feed's own refusal text, which has to survive inside the longer
        // detail.
        const auto failure = games_feed_refused({c.failure, "why"});
        EXPECT_EQ(failure.kind, FailureKind::Feed);
        // Printed as a number so that a failing row can be found in the table.
        EXPECT_EQ(failure.fault, c.fault) << static_cast<int>(c.failure);
        EXPECT_NE(failure.detail.find("why"), std::string::npos);
    }
}

} // namespace
} // namespace brambledock::games
