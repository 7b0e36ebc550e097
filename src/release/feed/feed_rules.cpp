/*
 * Decides whether a served feed is believed and whether an update check's answer agrees with it,
 * reporting each refusal as a failure code with a readable text. accept_feed works down a chain in
 * which each link rests on the one before: a kept key vouches for the feed, the feed names the
 * timestamp key, and the timestamp vouches for those exact feed bytes. Only then are expiry,
 * sequence and versions judged and the next FeedState built. judge_offer takes the feed that came
 * out of that and compares an offer, or the absence of one, with the listed product. Nothing here
 * keeps state, so the caller must store the returned one for the next check to build on.
 */
#include "release/feed/feed_rules.h"

#include "release/formats/semver.h"

namespace brambledock::release {
namespace {

Error<FeedRefusal> refuse(FeedFailure failure, std::string text) {
    return Error{FeedRefusal{failure, std::move(text)}};
}

// Orders by semantic version when both sides parse, so 1.10.0 ranks above 1.9.0 and a leading v
// makes no difference. If either side fails to parse, both are compared as the raw text given, v
// included, where 1.10.0 would rank below 1.9.0.
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    auto left = SemVer::parse(strip_leading_v(a));
    auto right = SemVer::parse(strip_leading_v(b));
    if (!left || !right)
        return a <=> b;
    return compare_with_build(*left, *right);
}

// `what` is a noun phrase completing the sentence, such as "update feed", so one mapping serves
// both signed documents. BadSignature leaves the switch for the final return, which gives the
// function a value on every path.
Error<FeedRefusal> refuse_document(DocumentFailure failure, std::string_view what) {
    switch (failure) {
    case DocumentFailure::KeyNotTrusted:
        return refuse(FeedFailure::KeyNotTrusted,
                      "the " + std::string(what) + " is signed by a key this program does not trust");
    case DocumentFailure::Malformed:
        return refuse(FeedFailure::Malformed,
                      "the " + std::string(what) + "'s signature is not a minisign signature");
    case DocumentFailure::BadSignature:
        break;
    }
    return refuse(FeedFailure::BadSignature, "the " + std::string(what) + "'s signature does not verify");
}

} // namespace

Result<AcceptedFeed, FeedRefusal> accept_feed(const FeedState& state, std::string_view name,
                                              const SignedFeed& signed_feed, std::int64_t now) {
    // The position matters later: index 0 is the current key, and index 1 exists only when a
    // successor was announced.
    std::vector<std::string> keys{state.key};
    if (state.successor)
        keys.push_back(*state.successor);
    // The signature is checked before parsing, so feed text that no kept key signed is refused
    // without being interpreted.
    const auto signer = verify_document(signed_feed.feed, signed_feed.feed_signature, keys);
    if (!signer)
        return refuse_document(signer.error(), "update feed");
    auto feed = parse_feed(signed_feed.feed);
    if (!feed)
        return refuse(FeedFailure::Malformed, feed.error());
    if (feed->name != name)
        return refuse(FeedFailure::WrongFeed, "the store answered the " + feed->name + " feed for the " +
                                                  std::string(name) + " feed");

    // The timestamp key is read from the feed itself, so this check cannot move ahead of the
    // feed's own verification and parsing.
    const auto vouched =
        verify_document(signed_feed.timestamp, signed_feed.timestamp_signature, {feed->timestamp_key});
    if (!vouched)
        return refuse_document(vouched.error(), "feed's timestamp");
    auto timestamp = parse_feed_timestamp(signed_feed.timestamp);
    if (!timestamp)
        return refuse(FeedFailure::Malformed, timestamp.error());
    // The digest ties the timestamp to these exact bytes: a feed with the same name and sequence
    // but different text is still refused.
    if (timestamp->feed != feed->name || timestamp->sequence != feed->sequence ||
        timestamp->feed_blake2b != blake2b_512(signed_feed.feed))
        return refuse(FeedFailure::TimestampNotVouching,
                      "the feed's timestamp vouches for another feed (sequence " +
                          std::to_string(timestamp->sequence) + "), not this one (sequence " +
                          std::to_string(feed->sequence) + ")");
    // An expiry equal to `now` already counts as expired, here and for the feed below.
    if (timestamp->expires <= now)
        return refuse(
            FeedFailure::TimestampExpired,
            "the feed's timestamp has expired: the store has not vouched that this feed is current");
    // The difference is positive here because expired timestamps have already returned. The limit
    // is 172800 seconds: a full 24-hour timestamp read by a clock one day behind gives exactly
    // that and still passes.
    if (timestamp->expires - now > max_timestamp_ahead_seconds)
        return refuse(FeedFailure::TimestampTooLong,
                      "the feed's timestamp vouches for longer than a timestamp may");
    if (feed->expires <= now)
        return refuse(FeedFailure::FeedExpired,
                      "the update feed (sequence " + std::to_string(feed->sequence) + ") has expired");
    // An equal sequence passes, since the same feed is served again with a newer timestamp.
    if (feed->sequence < state.sequence)
        return refuse(FeedFailure::Replayed, "the update feed is older (sequence " +
                                                 std::to_string(feed->sequence) +
                                                 ") than one already seen (sequence " +
                                                 std::to_string(state.sequence) + "): an old feed replayed");

    // Working on a copy means a refusal inside the loop leaves nothing half updated. It also keeps
    // the remembered version of a product this feed omits, so that product is still held to it
    // when it returns.
    FeedState next = state;
    for (const auto& [key, product] : feed->products) {
        const auto seen = state.versions.find(key);
        if (seen == state.versions.end()) {
            next.versions[key] = product.version;
            continue;
        }
        if (compare_versions(product.version, seen->second) < 0)
            return refuse(FeedFailure::VersionRolledBack, "the update feed lists version " + product.version +
                                                              " for " + key + ", older than " + seen->second +
                                                              " already seen");
        next.versions[key] = product.version;
    }
    next.sequence = feed->sequence;
    next.verified_at = now;
    next.unverified_since.reset();
    // A feed signed by the successor completes the rotation: the old key is trusted no more.
    if (signer.value() == 1) {
        next.key = *state.successor;
        next.successor.reset();
    }
    // Compared with next.key, after any rotation: if the successor signs a feed that still names
    // itself as next_key, it is not recorded as its own successor. A feed without next_key leaves
    // an earlier announcement standing.
    if (feed->next_key && *feed->next_key != next.key)
        next.successor = feed->next_key;
    return AcceptedFeed{std::move(feed).value(), std::move(next)};
}

// The order of `product_keys` is the order of preference. The pointer refers into `feed`, so it
// must not outlive it, and `found_key` is written only on a match.
const FeedProduct* find_product(const Feed& feed, const std::vector<std::string>& product_keys,
                                std::string* found_key) {
    for (const auto& key : product_keys) {
        if (const auto product = feed.products.find(key); product != feed.products.end()) {
            if (found_key)
                *found_key = key;
            return &product->second;
        }
    }
    return nullptr;
}

// There are three outcomes: a file when the offer matches, an empty optional when "no update" is
// consistent with the feed, and a refusal otherwise.
Result<std::optional<FeedFile>, FeedRefusal> judge_offer(const Feed& feed,
                                                         const std::vector<std::string>& product_keys,
                                                         std::string_view running,
                                                         const std::optional<Offer>& offer) {
    std::string key;
    const auto* product = find_product(feed, product_keys, &key);
    if (!offer) {
        // A product the feed does not list cannot contradict "no update", so that answer is
        // accepted. With 0.2.0 listed, running 0.1.1 is refused and running 0.2.0 is not.
        if (product && compare_versions(product->version, running) > 0)
            return refuse(
                FeedFailure::NoUpdateWhileListed,
                "the update endpoint answered that there is no update, but the signed feed lists version " +
                    product->version + " for " + key);
        return std::optional<FeedFile>{};
    }
    if (!product)
        return refuse(FeedFailure::ProductNotListed, "the signed feed lists no release for this platform");
    // Compared as versions, not as text, so an offer of v0.2.0 matches a listed 0.2.0.
    if (compare_versions(offer->version, product->version) != 0)
        return refuse(FeedFailure::VersionNotListed, "the offered version " + offer->version +
                                                         " is not the one the signed feed lists for " + key +
                                                         " (" + product->version + ")");
    for (const auto& file : product->files) {
        if (file.name == offer->file_name)
            return std::optional<FeedFile>{file};
    }
    return refuse(FeedFailure::FileNotListed,
                  "the offered file " + offer->file_name + " is not listed in the signed feed for " + key);
}

} // namespace brambledock::release
