// What a client believes of a signed feed: the chain from the trusted key to "this feed is
// current", what it remembers between checks (highest sequence and versions, the keys), and
// how an update check's answer is held to the feed. Pure: the caller fetches and stores.
#pragma once

#include "common/result.h"
#include "release/feed/feed.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::release {

// What the client keeps of one feed between checks.
struct FeedState {
    std::string key;                              // Base64 public key that signs the feed
    std::optional<std::string> successor;         // announced by a feed `key` signed
    std::uint64_t sequence = 0;                   // the highest seen; 0 before the first
    std::map<std::string, std::string> versions;  // the highest version seen per product
    std::optional<std::int64_t> verified_at;      // when a current feed was last had
    std::optional<std::int64_t> unverified_since; // the first check, while none has been had
    bool operator==(const FeedState&) const = default;
};

// The four texts the store serves for one feed.
struct SignedFeed {
    std::string feed;
    std::string feed_signature;
    std::string timestamp;
    std::string timestamp_signature;
};

// Each way a feed or an answer held to it is refused; the texts say which.
enum class FeedFailure {
    KeyNotTrusted,
    BadSignature,
    Malformed,
    WrongFeed,
    TimestampNotVouching,
    TimestampExpired,
    TimestampTooLong,
    FeedExpired,
    Replayed,
    VersionRolledBack,
    NoUpdateWhileListed,
    ProductNotListed,
    VersionNotListed,
    FileNotListed,
};

struct FeedRefusal {
    FeedFailure failure;
    std::string text;
};

// A timestamp expiring further ahead than this is refused: the store re-signs daily, and the
// margin leaves room for a client clock that runs a day behind.
inline constexpr std::int64_t max_timestamp_ahead_seconds = 2 * max_timestamp_lifetime_seconds;

struct AcceptedFeed {
    Feed feed;
    FeedState state; // what to keep from now on
};

// Verifies `signed_feed` as the current feed called `name`: signed by the kept key (or its
// announced successor, which then replaces it), vouched for by an unexpired timestamp of the
// key the feed names, itself unexpired, with a sequence and versions no lower than seen.
Result<AcceptedFeed, FeedRefusal> accept_feed(const FeedState& state, std::string_view name,
                                              const SignedFeed& signed_feed, std::int64_t now);

// What the update check offers, if anything: its version and the name of its file.
struct Offer {
    std::string version;
    std::string file_name;
};

// The product the feed lists under the first of `product_keys` it has, or nothing.
const FeedProduct* find_product(const Feed& feed, const std::vector<std::string>& product_keys,
                                std::string* found_key = nullptr);

// Holds the check's answer to the feed: "no update" only while the feed lists nothing newer
// than `running`; an offer only of the listed version and one of its listed files, which is
// answered.
Result<std::optional<FeedFile>, FeedRefusal> judge_offer(const Feed& feed,
                                                         const std::vector<std::string>& product_keys,
                                                         std::string_view running,
                                                         const std::optional<Offer>& offer);

} // namespace brambledock::release
