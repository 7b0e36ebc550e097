/*
 * Holds an offered update to what a signed feed says about this program. hold_to_signed_feed loads
 * the remembered state, fetches the feed, has it verified against that state, saves the new state
 * and only then judges the offer. The state file links one check to the next: it carries the key
 * in force, the sequence and the versions seen, and feed_freshness reads its times without using
 * the network. After a download, check_listed_file compares the file with the entry the feed gave.
 * A failure at any step after loading, apart from storing the first waiting time, ends the check
 * with an error.
 */
#include "update/check/signed_feed.h"

#include "common/strict_json.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace brambledock::update {
namespace {

using Json = nlohmann::ordered_json;

// The store's answer: the four texts, a few kilobytes each.
constexpr std::size_t max_answer_bytes = 4 * release::max_feed_bytes;

// Collects one answer in memory. It can only stop the transfer, not explain why, so fetch_feed
// reads the reason from these fields afterwards.
class FeedReceiver final : public ResponseReceiver {
public:
    long status = 0;
    std::string body;
    bool too_large = false;

    Flow on_head(const ResponseHead& head) override {
        status = head.status;
        return status == 200 ? Flow::Continue : Flow::Stop;
    }
    Flow on_body(std::span<const std::byte> piece) override {
        // Tested before appending, so the body never grows past the limit. An answer of exactly
        // max_answer_bytes is accepted; one more byte sets the flag and drops the piece that
        // crossed it.
        if (body.size() + piece.size() > max_answer_bytes) {
            too_large = true;
            return Flow::Stop;
        }
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return Flow::Continue;
    }
};

std::string unavailable(const std::string& why) {
    return "the signed update feed could not be had: " + why;
}

// Only transports and parses; no signature is checked here, so the result must go through
// release::accept_feed before anything in it is used. Each failure is worded by unavailable,
// whatever its cause.
Result<release::SignedFeed> fetch_feed(const SignedFeedSettings& feed, const UpdaterSettings& settings,
                                       const BuildInfo& build, const CheckOptions& options) {
    // The feed address has to pass the transport rules of the updater settings before any request
    // is sent.
    if (auto secure = check_transport(feed.url, settings); !secure)
        return Error{unavailable(secure.error())};
    const HttpRequest request{
        .url = feed.url,
        .headers = with_default_accept(options.headers, "application/json"),
        .user_agent = build.user_agent(),
        .timeout = options.timeout,
        .stall_limit = settings.stall_limit,
        .proxy = options.proxy,
        .tls = {settings.dangerous_accept_invalid_certs, settings.dangerous_accept_invalid_hostnames},
    };
    FeedReceiver receiver;
    if (auto sent = http_get(request, receiver); !sent)
        return Error{unavailable(sent.error())};
    if (receiver.too_large)
        return Error{unavailable("the answer is larger than " + std::to_string(max_answer_bytes) + " bytes")};
    if (receiver.status != 200)
        return Error{unavailable("the store answered with status " + std::to_string(receiver.status))};
    // Stricter than the manifest reader: every member counts for duplicates, so a repeated name
    // anywhere rejects the answer, and nesting is limited to 4.
    auto parsed = parse_strict_json(receiver.body, every_member_counts, 4);
    if (!parsed || parsed->first_duplicate || !parsed->value.is_object())
        return Error{unavailable("the store's answer is not a feed")};
    release::SignedFeed signed_feed;
    // Each name is paired with the field it fills, so the four texts are copied in one loop. All
    // four must be strings; the first that is not is named in the error and nothing is returned.
    for (const auto& [name, target] :
         {std::pair{"feed", &signed_feed.feed}, std::pair{"signature", &signed_feed.feed_signature},
          std::pair{"timestamp", &signed_feed.timestamp},
          std::pair{"timestamp_signature", &signed_feed.timestamp_signature}}) {
        const auto member = parsed->value.find(name);
        if (member == parsed->value.end() || !member->is_string())
            return Error{unavailable(std::string("the store's answer has no `") + name + "` text")};
        *target = member->get<std::string>();
    }
    return signed_feed;
}

// The manifest's platform keys for this build, in the check's order of preference.
std::vector<std::string> product_keys(const BuildInfo& build, const CheckOptions& options) {
    // A named target stands alone, as it does in select_platform. Without one, linux, x86_64 and
    // "deb" give linux-x86_64-deb and then linux-x86_64.
    if (options.target)
        return {*options.target};
    std::vector<std::string> keys;
    const auto base = build.os + "-" + build.arch;
    if (!build.installer_kind.empty())
        keys.push_back(base + "-" + build.installer_kind);
    keys.push_back(base);
    return keys;
}

// The last segment of the download address's path: the name the feed lists the file under.
std::string file_name_of(const std::string& url) {
    auto path = url.substr(0, url.find_first_of("?#"));
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

// Never reports an error: a file that is absent, unreadable as JSON or without this program's
// record yields a state holding only the build's key.
release::FeedState load_feed_state(const std::filesystem::path& file, const std::string& key,
                                   std::string_view name) {
    release::FeedState state;
    state.key = key;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return state;
    std::string text(release::max_feed_bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so the text is cut to the bytes that
    // arrived; the zero bytes left over would otherwise make the parse fail.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // falls into the early return below.
    const auto json = Json::parse(text, nullptr, false);
    if (!json.is_object())
        return state;
    try {
        if (const auto program = json.find(std::string(name));
            program != json.end() && program->is_object()) {
            // The stored key takes precedence over the one built in, so a key rotation accepted
            // earlier stays in force. The built-in key is used only when the record has none; a
            // key of the wrong type throws and is handled below.
            state.key = program->value("key", key);
            if (program->contains("successor"))
                state.successor = program->at("successor").get<std::string>();
            state.sequence = program->value("sequence", std::uint64_t{0});
            if (program->contains("versions"))
                state.versions = program->at("versions").get<std::map<std::string, std::string>>();
            if (program->contains("verified_at"))
                state.verified_at = program->at("verified_at").get<std::int64_t>();
            if (program->contains("unverified_since"))
                state.unverified_since = program->at("unverified_since").get<std::int64_t>();
        }
    } catch (const nlohmann::json::exception&) {
        // A damaged record forgets nothing that matters more than the build's own key.
        release::FeedState fresh;
        // A new state is returned because the other one may already be half filled when a later
        // member throws.
        fresh.key = key;
        return fresh;
    }
    return state;
}

Result<Ok> save_feed_state(const std::filesystem::path& file, const release::FeedState& state,
                           std::string_view name) {
    Json program{{"key", state.key}, {"sequence", state.sequence}, {"versions", state.versions}};
    // Unset values are left out, not written as null: the loader calls get on any member that is
    // present, and a null would throw there and discard the whole record.
    if (state.successor)
        program["successor"] = *state.successor;
    if (state.verified_at)
        program["verified_at"] = *state.verified_at;
    if (state.unverified_since)
        program["unverified_since"] = *state.unverified_since;
    const auto text = Json{{std::string(name), program}}.dump(2) + "\n";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The file is replaced as a whole, so an interrupted save cannot leave a half-written record
    // that would load as a fresh state. Only the owner may read or write it.
    return platform::replace_file_atomically(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        [&](platform::NewFile& out) {
            return out.write(std::as_bytes(std::span(text.data(), text.size())));
        });
}

Result<std::optional<PendingUpdate>>
hold_to_signed_feed(const SignedFeedSettings& feed, const UpdaterSettings& settings, const BuildInfo& build,
                    const CheckOptions& options, std::optional<PendingUpdate> offered, std::int64_t now) {
    auto before = load_feed_state(feed.state_file, feed.key);
    // Until a first current feed is had, since when one has been asked for, so that the player
    // can be told how long updates have gone unchecked even if none ever comes.
    if (!before.verified_at && !before.unverified_since) {
        // Set once and kept, since later checks find it already there. The result of this save is
        // ignored because the time only serves reporting and must not block the check.
        before.unverified_since = now;
        (void)save_feed_state(feed.state_file, before);
    }
    auto served = fetch_feed(feed, settings, build, options);
    if (!served)
        return Error{served.error()};
    auto accepted = release::accept_feed(before, "program", served.value(), now);
    if (!accepted)
        return Error{accepted.error().text};
    // Remembered once verified, whatever becomes of the offer: a later check never goes back.
    if (accepted->state != before) {
        // Here a failed save does end the check. Going on would leave the older record in place,
        // and the next check would measure the served feed against that.
        if (auto saved = save_feed_state(feed.state_file, accepted->state); !saved)
            return Error{"cannot keep what the signed update feed said: " + saved.error()};
    }
    std::optional<release::Offer> offer;
    if (offered)
        offer = release::Offer{offered->version, file_name_of(offered->download_url)};
    // Runs even when nothing was offered, so the feed can turn a plain "no update" into an error.
    auto judged = release::judge_offer(accepted->feed, product_keys(build, options), build.version, offer);
    if (!judged)
        return Error{judged.error().text};
    if (offered) {
        // Releases are signed by the key the feeds are: after a rotation, by the successor, and
        // a release still signed by the retired key is refused with it.
        offered->pubkey = accepted->state.key;
        // Safe to dereference only inside this branch, where judge_offer was given an offer to
        // find a file for.
        offered->listed_file = *judged.value();
        // Looks up the product with the same feed and keys that judge_offer was given. Keep the
        // two calls in step, because the result is used directly.
        const auto* product = release::find_product(accepted->feed, product_keys(build, options));
        offered->critical = product->critical;
        offered->rollout = product->rollout;
    }
    return offered;
}

// Both times are empty until a first check has run. Before any feed has been verified, only the
// time since when one has been asked for can be set.
FeedFreshness feed_freshness(const SignedFeedSettings& feed) {
    const auto state = load_feed_state(feed.state_file, feed.key);
    return {state.verified_at, state.unverified_since};
}

Result<Ok> check_listed_file(const release::FeedFile& listed, const std::array<unsigned char, 64>& digest,
                             std::uint64_t size) {
    // Size and digest must both match. The message shows only the sizes, so two equal numbers in
    // it mean that the contents differ.
    if (size != listed.size || digest != listed.blake2b)
        return Error{"the downloaded file " + listed.name + " (" + std::to_string(size) +
                     " bytes) is not the one the signed feed lists (" + std::to_string(listed.size) +
                     " bytes)"};
    return Ok{};
}

} // namespace brambledock::update
