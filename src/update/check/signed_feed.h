// The signed feed as the host holds the update check to it, when the build requires one: after
// the check has answered, the store's current program feed must verify (kept key or its
// announced successor), be vouched for by an unexpired timestamp, not go back in sequence or
// versions, and agree with the answer: "no update" only while it lists nothing newer, an offer
// only of the listed version and file, whose digest and size the download is then held to.
// What was seen is kept in the data folder; a refused feed changes nothing there.
#pragma once

#include "common/build_info.h"
#include "common/result.h"
#include "release/feed/feed_rules.h"
#include "update/check/check.h"
#include "update/pending_update.h"
#include "update/settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brambledock::update {

// The check's answer (`offered`, nothing for no update) held to the feed, or why it is refused.
// `now` is Unix seconds.
Result<std::optional<PendingUpdate>>
hold_to_signed_feed(const SignedFeedSettings& feed, const UpdaterSettings& settings, const BuildInfo& build,
                    const CheckOptions& options, std::optional<PendingUpdate> offered, std::int64_t now);

// What the data folder keeps of the feed called `name` ("program", or "games" for the games
// component's, in a file of its own); a fresh state trusting `key` when there is none yet (or it
// cannot be read).
release::FeedState load_feed_state(const std::filesystem::path& file, const std::string& key,
                                   std::string_view name = "program");
Result<Ok> save_feed_state(const std::filesystem::path& file, const release::FeedState& state,
                           std::string_view name = "program");

// When a current feed was last had, and, before the first, since when one has been asked for
// (Unix seconds); what the player is told when updates have gone unchecked for days.
struct FeedFreshness {
    std::optional<std::int64_t> verified_at;
    std::optional<std::int64_t> unverified_since;
};
FeedFreshness feed_freshness(const SignedFeedSettings& feed);

// The release file as downloaded, against what the feed lists for it.
Result<Ok> check_listed_file(const release::FeedFile& listed, const std::array<unsigned char, 64>& digest,
                             std::uint64_t size);

} // namespace brambledock::update
