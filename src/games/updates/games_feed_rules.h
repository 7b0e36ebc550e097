// What the host believes of a game's offer once the signed games feed is required: every file
// offered (the package, and each patch of the chain) must be listed in the one current feed
// under the game and platform, at the listed version, with the listed size, and its signature
// must be over the listed digest. A signature binds its digest, so the downloaded file, whose
// signature is checked again over its own digest before a byte of it is used, is then the listed
// one; and a package and a patch that were each listed, but never in the same feed, are refused
// before anything is downloaded. Pure: the caller fetches the feed.
#pragma once

#include "games/game_failure.h"
#include "games/updates/update_offer.h"
#include "release/feed/feed_rules.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::games {

// "<id>/<platform>": how the games feed names a game's product.
std::string games_feed_product(std::int64_t game_id, std::string_view platform);

// Holds `offer` (no patches for an install) to `feed`. Refused with FailureKind::Feed and the
// fault that says which rule failed; the English detail names the file, not its address.
GameResult<Ok> hold_offer_to_games_feed(const release::Feed& feed, std::string_view platform,
                                        const UpdateOffer& offer, std::string_view games_pubkey);

// The feed itself refused (stale, replayed, forged…), as a game's failure.
GameFailure games_feed_refused(const release::FeedRefusal& refusal);

// No current feed could be had from the store.
GameFailure games_feed_unavailable(std::string detail);

} // namespace brambledock::games
