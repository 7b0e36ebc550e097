/*
 * Compares a game's offer with the signed feed in steps: the product, the version, the games key,
 * then each offered file. The early steps refuse at once, but files whose size or signature
 * doesn't match are collected first, because how many of them there are decides which fault is
 * reported. Refusals share one helper, so they have the same kind and French text and differ by
 * fault and English detail. Two further functions put a refused or unavailable feed into that same
 * form. Nothing is kept between calls.
 */
#include "games/updates/games_feed_rules.h"

#include "delivery/signed_file.h"
#include "release/formats/semver.h"
#include "release/minisign.h"

#include <optional>
#include <vector>

namespace brambledock::games {

namespace {

Error<GameFailure> refused_by_feed(PackageFault fault, std::string detail) {
    return Error(GameFailure{FailureKind::Feed, "La liste signée des jeux refuse ce téléchargement", fault,
                             std::move(detail)});
}

// The last segment of the address's path: the name the feed lists the file under.
std::string file_name_of(const std::string& url) {
    const auto path = url.substr(0, url.find_first_of("?#"));
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
    return path.substr(path.find_last_of('/') + 1);
}

// Brings a version to one spelling, so "v1.1.0" becomes "1.1.0"; text that isn't a semantic
// version gives nothing.
std::optional<std::string> normalised(std::string_view version) {
    const auto parsed = release::SemVer::parse(release::strip_leading_v(version));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->to_string();
}

// One file of the offer as the store's answer describes it.
struct OfferedFile {
    std::string what; // "the package", "the patch from 1.0.0"
    std::string url;
    std::uint64_t size = 0;
    std::string signature; // Base64 of the .minisig text
};

// Whether `signature` (Base64 of a minisign text) is a prehashed signature by `key` over `digest`.
bool signs_digest(const release::minisign::PublicKey& key, std::string_view signature,
                  const release::Blake2b512& digest) {
    const auto text = delivery::decode_minisign_setting(signature);
    if (!text) {
        return false;
    }
    const auto parsed = release::minisign::parse_signature(*text);
    // A prehashed minisign signature covers the file's BLAKE2b-512 digest, so the digest from the
    // feed is enough to check it before the file is downloaded. The older kind covers the file's
    // bytes themselves and couldn't be checked here, hence the refusal.
    return parsed && parsed->is_prehashed() && release::minisign::verify(key, *parsed, {digest}).ok();
}

} // namespace

// Game 7 on "linux-x86_64" gives "7/linux-x86_64". This must match the feed's product keys
// character for character, as the lookup is exact.
std::string games_feed_product(std::int64_t game_id, std::string_view platform) {
    return std::to_string(game_id) + "/" + std::string(platform);
}

GameResult<Ok> hold_offer_to_games_feed(const release::Feed& feed, std::string_view platform,
                                        const UpdateOffer& offer, std::string_view games_pubkey) {
    const auto product_key = games_feed_product(offer.package.game_id, platform);
    const auto product = feed.products.find(product_key);
    if (product == feed.products.end()) {
        return refused_by_feed(PackageFault::NotInFeed, "the games feed lists nothing for " + product_key);
    }
    const auto offered_version = normalised(offer.package.version);
    // Only the offered version is normalised; the feed's is compared as written. An unreadable
    // version is refused in the same way as a different one.
    if (!offered_version || *offered_version != product->second.version) {
        return refused_by_feed(PackageFault::NotInFeed, "the offered version " + offer.package.version +
                                                            " is not the one the games feed lists for " +
                                                            product_key + " (" + product->second.version +
                                                            ")");
    }
    const auto key_text = delivery::decode_minisign_setting(games_pubkey);
    // A key that can't be decoded is turned into a parse failure, so the single check below covers
    // both cases.
    const auto key = key_text ? release::minisign::parse_public_key(*key_text)
                              : Result<release::minisign::PublicKey, release::minisign::Failure>(
                                    Error(release::minisign::Failure::InvalidEncoding));
    if (!key) {
        return refused_by_feed(PackageFault::NotInFeed, "this program's games key cannot be read");
    }

    // The package is always the first entry, so the list is never empty; an install has just this
    // one. Packages and patches take the same shape here so that one loop holds them to the same
    // rules.
    std::vector<OfferedFile> files{
        {"the package", offer.package.url, offer.package.size, offer.package.signature}};
    for (const auto& step : offer.patches) {
        files.push_back(
            {"the patch from " + step.from + " to " + step.version, step.url, step.size, step.signature});
    }
    std::vector<std::string> unlisted; // listed by name, but not these bytes
    for (const auto& file : files) {
        const auto name = file_name_of(file.url);
        // Points into the feed's own list, which outlives this call, so the entry isn't copied.
        const release::FeedFile* listed = nullptr;
        for (const auto& candidate : product->second.files) {
            if (candidate.name == name) {
                listed = &candidate;
            }
        }
        // A name the feed doesn't have ends the check at once as NotInFeed, even if the package
        // before it matched. Only files listed by name take part in the count below.
        if (!listed) {
            return refused_by_feed(PackageFault::NotInFeed, file.what + " (" + name +
                                                                ") is not listed in the games feed for " +
                                                                product_key);
        }
        // The signature comes from the offer and the digest from the feed, so passing ties the two
        // together. The size is compared first, which spares the signature check when it already
        // differs.
        if (file.size != listed->size || !signs_digest(*key, file.signature, listed->blake2b)) {
            unlisted.push_back(file.what + " (" + name + ", " + std::to_string(file.size) +
                               " bytes; listed: " + std::to_string(listed->size) + " bytes)");
        }
    }
    // The count decides the rest: with a package and one patch, one mismatch gives
    // NotListedTogether and two give NotInFeed. An install has a single file, so its mismatch is
    // always NotInFeed.
    if (unlisted.empty()) {
        return Ok{};
    }
    // Some offered files are the listed ones and some are not: a combination the feed never
    // listed together, each file perhaps listed (and signed) in a feed of its own.
    const auto fault =
        unlisted.size() < files.size() ? PackageFault::NotListedTogether : PackageFault::NotInFeed;
    std::string detail =
        "not the file the games feed (sequence " + std::to_string(feed.sequence) + ") lists under its name: ";
    for (std::size_t i = 0; i < unlisted.size(); ++i) {
        detail += (i == 0 ? "" : ", ") + unlisted[i];
    }
    return refused_by_feed(fault, detail);
}

GameFailure games_feed_refused(const release::FeedRefusal& refusal) {
    using release::FeedFailure;
    // The starting value also serves failures the switch doesn't name, such as a bad signature or
    // an untrusted key; a new FeedFailure lands here too until it gets its own case.
    auto fault = PackageFault::FeedNotAuthentic;
    switch (refusal.failure) {
    case FeedFailure::TimestampExpired:
    case FeedFailure::TimestampTooLong:
    case FeedFailure::FeedExpired:
        fault = PackageFault::FeedStale;
        break;
    case FeedFailure::Replayed:
    case FeedFailure::VersionRolledBack:
        fault = PackageFault::FeedReplayed;
        break;
    default:
        break;
    }
    // The helper wraps the failure as an Error for GameResult; here the bare failure is wanted, so
    // it is taken out again.
    return refused_by_feed(fault, "the games feed is refused: " + refusal.text).value;
}

GameFailure games_feed_unavailable(std::string detail) {
    return refused_by_feed(PackageFault::FeedUnavailable, std::move(detail)).value;
}

} // namespace brambledock::games
