/*
 * Holds a game offer to the store's signed feed before the command that would act on it may run.
 * The wrapper reads the offer on the caller's thread, then starts a detached thread where the gate
 * loads the remembered state, fetches and verifies the feed, saves what it learned and compares
 * the offer. The wrapped command follows on that same thread only if all of this succeeded; a
 * refusal resolves the call with a failure outcome instead. A call whose offer cannot be read goes
 * straight to the command, which must refuse it itself.
 */
#include "commands/games/games_feed_gate.h"

#include "commands/games/game_answer.h"
#include "commands/games/game_id_argument.h"
#include "commands/games/page_messages.h"
#include "common/strict_json.h"
#include "games/installed_record.h"
#include "games/this_platform.h"
#include "games/updates/games_feed_rules.h"
#include "update/check/signed_feed.h"

#include <brambledock/build_settings.h>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

namespace brambledock::commands {

namespace {

// The store's answer: the four texts, a few kilobytes each.
constexpr std::uint64_t max_answer_bytes = 4 * release::max_feed_bytes;
constexpr std::chrono::seconds feed_timeout{60};

// Collects the answer in memory. Any status but 200 stops the transfer before its body is
// gathered, and the status is kept so that fetch_games_feed can name it in its error.
class FeedAnswer final : public delivery::ResponseReceiver {
public:
    long status = 0;
    std::string body;

    delivery::Flow on_head(const delivery::ResponseHead& head) override {
        status = head.status;
        return status == 200 ? delivery::Flow::Continue : delivery::Flow::Stop;
    }
    delivery::Flow on_body(std::span<const std::byte> piece) override {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return delivery::Flow::Continue;
    }
};

games::GameResult<release::SignedFeed> fetch_games_feed(const std::string& url,
                                                        const games::TransferSettings& transfer) {
    auto policy = transfer.policy;
    // Works on a copy: the transport rule and stall limit stay those of game transfers, while the
    // download cap gives way to the much narrower one for a feed answer.
    policy.max_bytes = max_answer_bytes;
    // Tested before the request is built, so an address the policy forbids is never contacted.
    if (auto allowed = delivery::check_transport(url, policy); !allowed) {
        return Error(games::games_feed_unavailable(allowed.error()));
    }
    const delivery::HttpRequest request{
        .url = url,
        .headers = {{"Accept", "application/json"}},
        .user_agent = transfer.user_agent,
        .timeout = feed_timeout,
        .stall_limit = policy.stall_limit,
        .proxy = std::nullopt,
        .tls = transfer.tls,
    };
    FeedAnswer answer;
    if (auto sent = delivery::fetch(request, answer, policy); !sent) {
        return Error(games::games_feed_unavailable("the games feed could not be had: " + sent.error().text));
    }
    // A stopped transfer may still count as sent, so the status has to be checked apart from the
    // fetch result.
    if (answer.status != 200) {
        return Error(games::games_feed_unavailable("the store answered the games feed with status " +
                                                   std::to_string(answer.status)));
    }
    auto parsed = parse_strict_json(answer.body, every_member_counts, 4);
    // A repeated member makes the answer ambiguous about which text was meant, so it is refused
    // just like broken JSON or a value that is not an object.
    if (!parsed || parsed->first_duplicate || !parsed->value.is_object()) {
        return Error(games::games_feed_unavailable("the store's answer is not a feed"));
    }
    release::SignedFeed served;
    // All four texts must be present as strings; the first one lacking ends the fetch and is named
    // in the error. Nothing is verified here, only sorted into the fields that accept_feed checks.
    for (const auto& [name, target] :
         {std::pair{"feed", &served.feed}, std::pair{"signature", &served.feed_signature},
          std::pair{"timestamp", &served.timestamp},
          std::pair{"timestamp_signature", &served.timestamp_signature}}) {
        const auto member = parsed->value.find(name);
        if (member == parsed->value.end() || !member->is_string()) {
            return Error(
                games::games_feed_unavailable(std::string("the store's answer has no `") + name + "`"));
        }
        *target = member->get<std::string>();
    }
    return served;
}

// The offer the call hands over, as games|install and |update read it; nothing when its package
// does not read (the command itself then refuses the arguments). A chain that does not read
// leaves the package alone to be held (|update refuses such a chain; |install ignores it).
std::optional<games::UpdateOffer> offer_of(const bridge::Arguments& args, const games::GameLibrary& library) {
    const auto& json = args.json();
    if (!json.is_object() || !json.contains("offer") || !json.at("offer").is_object()) {
        return std::nullopt;
    }
    try {
        const auto id = game_id_argument(args);
        const auto offer = nlohmann::json::parse(json.at("offer").dump());
        // A patch chain only has meaning against the installed version, so the game's record is
        // read first. With 1.2.0 installed and a patch from 1.2.0 to 1.3.0, the chain is kept if
        // it reads; with no record, control falls through to the package alone and an empty chain.
        if (offer.contains("patches")) {
            if (const auto installed = games::read_record(library.folders_for(id).game(id))) {
                if (auto read = games::read_update_offer(id, installed->version, offer)) {
                    return std::move(read).value();
                }
            }
        }
        auto package = games::read_package_offer(id, offer);
        if (!package) {
            return std::nullopt;
        }
        return games::UpdateOffer{std::move(package).value(), {}};
    } catch (const std::exception&) {
        // A bad id ends here too. Giving nothing back sends the call to the command, which meets
        // the same arguments and reports the error.
        return std::nullopt;
    }
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

GamesFeedGate::GamesFeedGate(GamesFeedSettings settings, games::TransferSettings transfer)
    : m_settings(std::move(settings)), m_transfer(std::move(transfer)) {
}

games::GameResult<Ok> GamesFeedGate::hold(const games::UpdateOffer& offer, std::int64_t now) const {
    // Held from loading the state to the final comparison, the network fetch included, so two
    // checks cannot overwrite each other's state. A second call therefore waits for the first
    // one's fetch to finish.
    const std::lock_guard lock(m_mutex);
    auto before = update::load_feed_state(m_settings.state_file, m_settings.key, "games");
    // With neither a verified feed nor a start time on record, the first attempt notes when the
    // wait for one began. This is written before the fetch, so that a failed fetch does not lose
    // the time.
    if (!before.verified_at && !before.unverified_since) {
        before.unverified_since = now;
        (void)update::save_feed_state(m_settings.state_file, before, "games");
    }
    auto served = fetch_games_feed(m_settings.url, m_transfer);
    if (!served) {
        return Error(served.error());
    }
    // The earlier state goes in with the new feed because acceptance depends on both: a feed older
    // than one already seen is refused.
    auto accepted = release::accept_feed(before, "games", *served, now);
    if (!accepted) {
        return Error(games::games_feed_refused(accepted.error()));
    }
    // Remembered once verified, whatever becomes of the offer: a later check never goes back.
    if (accepted->state != before) {
        // If the state cannot be kept, the offer is refused even though the feed was accepted,
        // because the next check would otherwise compare against outdated memory. An unchanged
        // state is not written again.
        if (auto saved = update::save_feed_state(m_settings.state_file, accepted->state, "games"); !saved) {
            return Error(
                games::games_feed_unavailable("cannot keep what the games feed said: " + saved.error()));
        }
    }
    return games::hold_offer_to_games_feed(accepted->feed, m_settings.platform, offer, m_settings.files_key);
}

std::shared_ptr<GamesFeedGate> start_games_feed(std::string_view store_url,
                                                const std::filesystem::path& data_folder,
                                                const games::GameLibrary& library) {
    if (!build::require_signed_feed) {
        return nullptr;
    }
    const auto& settings = library.settings();
    // The games key is passed twice, once for the feed's signature and once for the files', so the
    // two roles can differ in the settings without a change to the gate.
    return std::make_shared<GamesFeedGate>(
        GamesFeedSettings{std::string(store_url) + "/api/feed.php?name=games", settings.games_pubkey,
                          settings.games_pubkey, data_folder / "games-feed.json",
                          std::string(games::this_platform)},
        settings.transfer);
}

bridge::DeferredCommandFunction held_to_games_feed(std::shared_ptr<const GamesFeedGate> gate,
                                                   std::shared_ptr<games::GameLibrary> library,
                                                   bridge::DeferredCommandFunction inner) {
    if (!gate) {
        return inner;
    }
    return [gate = std::move(gate), library = std::move(library),
            inner = std::move(inner)](bridge::Invocation& call, bridge::Responder& responder) {
        // Read before the thread starts, so that argument errors come from the command on the
        // caller's own thread. For example, an install with only {"id": 7} gives no offer here and
        // then fails with "missing".
        auto offer = offer_of(call.args(), *library);
        if (!offer) {
            inner(call, responder); // refuses the arguments in its own words
            return;
        }
        // The thread outlives this call, so it takes copies of the gate, the command and the
        // invocation, and takes over the responder. It is mutable because the command needs a
        // responder it can move from.
        std::thread([gate, inner, call, responder = std::move(responder),
                     offer = std::move(*offer)]() mutable {
            const auto id = offer.package.game_id;
            if (auto held = gate->hold(offer, now_seconds()); !held) {
                responder.resolve(
                    outcome_json(outcome_for_page(games::failure_outcome(held.error()), id, std::cerr)));
                return;
            }
            try {
                inner(call, responder);
            } catch (const std::exception& error) {
                responder.reject(error.what());
            }
        }).detach();
    };
}

} // namespace brambledock::commands
