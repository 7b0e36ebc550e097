// The signed update feed and its timestamp, as the store publishes them and the host reads them.
//
// A feed is a small JSON document signed offline (minisign) by the key of what it lists: the
// release key for the program, the games key for games; one feed per key.
//
//   {"feed": "program", "sequence": 7, "expires": "2025-07-01T00:00:00Z",
//    "timestamp_key": "<Base64 of a minisign public-key text>",
//    "next_key": "<Base64 ...>",                      (optional: the key that signs from now on)
//    "products": {"linux-x86_64-deb": {"version": "0.2.0", "critical": false,
//                  "rollout": {"start": "2025-06-01T00:00:00Z", "days": 7},   (optional)
//                  "files": [{"name": "brambledock_0.2.0_amd64.deb",
//                             "blake2b": "<128 hex digits>", "size": 123}]}}}
//
// Program products are named by the manifest's platform keys; games by "<id>/<platform>".
// The sequence only grows from one published feed to the next.
//
// A timestamp is a second, short-lived document signed by the online timestamp key the feed
// names; it vouches only that this feed is the current one:
//
//   {"feed": "program", "sequence": 7, "feed_blake2b": "<hex>", "expires": "..."}
#pragma once

#include "common/result.h"
#include "release/minisign.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::release {

using Blake2b512 = std::array<unsigned char, 64>;

// A feed, a timestamp or a signature is a few kilobytes; anything far larger is refused unread.
inline constexpr std::size_t max_feed_bytes = std::size_t{1024} * 1024;

// The longest a timestamp may vouch for a feed: the store re-signs it well within.
inline constexpr std::int64_t max_timestamp_lifetime_seconds = std::int64_t{24} * 3600;

struct FeedFile {
    std::string name; // the last segment of the address it is downloaded from
    Blake2b512 blake2b{};
    std::uint64_t size = 0;
    bool operator==(const FeedFile&) const = default;
};

struct Rollout {
    std::int64_t start = 0; // Unix seconds
    int days = 1;           // the share offered grows evenly over this many days
    bool operator==(const Rollout&) const = default;
};

struct FeedProduct {
    std::string version; // normalised semantic version
    bool critical = false;
    std::optional<Rollout> rollout;
    std::vector<FeedFile> files;
};

struct Feed {
    std::string name; // "program" or "games"
    std::uint64_t sequence = 0;
    std::int64_t expires = 0; // Unix seconds
    std::string timestamp_key;
    std::optional<std::string> next_key;
    std::map<std::string, FeedProduct> products;
};

struct FeedTimestamp {
    std::string feed;
    std::uint64_t sequence = 0;
    Blake2b512 feed_blake2b{};
    std::int64_t expires = 0;
};

Result<Feed> parse_feed(std::string_view text);
Result<FeedTimestamp> parse_feed_timestamp(std::string_view text);

// The timestamp's JSON text (one line, members in the order above).
std::string write_feed_timestamp(const FeedTimestamp& timestamp);

Blake2b512 blake2b_512(std::string_view bytes);

// "program" and "games": what a feed's name may be (also the store's file names).
bool is_feed_name(std::string_view name);

// Why a signed document was refused by verify_document().
enum class DocumentFailure { KeyNotTrusted, Malformed, BadSignature };

// Verifies a minisign `signature_text` over `document` with whichever of `keys` (Base64 of
// public-key texts, like the updater's setting) made it; answers that key's index.
Result<std::size_t, DocumentFailure> verify_document(std::string_view document,
                                                     std::string_view signature_text,
                                                     const std::vector<std::string>& keys);

// The Base64 setting's public key, or nothing when it is not one.
std::optional<minisign::PublicKey> decode_public_key_setting(std::string_view base64);

} // namespace brambledock::release
