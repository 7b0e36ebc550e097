// The published feeds on disk: for each feed name ("program", "games"), in the "feeds" folder
// of the release folder (shared by every instance), the feed as imported, its offline
// signature, and the timestamp the store re-signs with its online key:
//   <name>.json  <name>.json.minisig  <name>.timestamp.json  <name>.timestamp.json.minisig
#pragma once

#include "common/result.h"
#include "release/feed/feed_rules.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

std::filesystem::path feed_folder(const std::filesystem::path& release_folder);

// The four texts of the named feed; nothing until a feed was imported. A timestamp not yet
// signed reads as empty texts (a client then refuses the feed, as it should).
std::optional<release::SignedFeed> read_published_feed(const std::filesystem::path& release_folder,
                                                       std::string_view name);

struct FeedToImport {
    std::string name;
    std::string feed;
    std::string signature;
    std::string pubkey_text; // the minisign public-key file of the key that signs this feed
};

// Checks the feed's signature with the given key, its form and name, that it has not expired,
// that it names a timestamp key other than its own, and that its sequence is above the one
// published; then publishes it. The old timestamp no longer vouches for it: sign one next.
Result<release::Feed> import_feed(const std::filesystem::path& release_folder, const FeedToImport& import,
                                  std::int64_t now);

// Signs a timestamp for the published feed that expires `lifetime_seconds` from `now` (at most
// a day) with the store's timestamp key (an unencrypted minisign secret key file's text),
// which must be the one the feed names.
Result<release::FeedTimestamp> sign_feed_timestamp(const std::filesystem::path& release_folder,
                                                   std::string_view name, std::string_view secret_key_text,
                                                   std::int64_t now, std::int64_t lifetime_seconds);

} // namespace brambledock::store
