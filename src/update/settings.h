// The updater's settings, read once at start-up from the updater section of the program's
// configuration (a JSON object). A fault there stops the program from starting.
#pragma once

#include "common/result.h"
#include "delivery/transport_policy.h"
#include "update/delivery_names.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

// The transport rule and the archive caps are the delivery room's, shared with the games.
using delivery::LoopbackHttp;
using delivery::ZipLimits;

enum class InstallMode { BasicUi, Quiet, Passive };

struct WindowsSettings {
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
};

// The signed feed the check's answer is held to, when the build requires one (see
// check/signed_feed.h): where the store serves it, the key that signs it until a feed announces
// its successor, and the file in the data folder that remembers what was seen.
struct SignedFeedSettings {
    std::string url;
    std::string key; // Base64 of a minisign public-key text
    std::filesystem::path state_file;
};

// Where the data folder keeps the player's skipped version and the installation's rollout
// bucket (see offer_choices.h).
struct OfferChoiceFiles {
    std::filesystem::path skipped; // {"version": "0.2.0"}
    std::filesystem::path bucket;  // {"bucket": 4821}

    static OfferChoiceFiles in(const std::filesystem::path& data_folder) {
        return {data_folder / "update-skipped.json", data_folder / "update-rollout.json"};
    }
};

struct UpdaterSettings {
    std::vector<std::string> endpoints; // absolute URLs, normalised
    std::string pubkey;                 // Base64 of a minisign public-key text
    bool require_signed_version = false;
    bool allow_downgrades = false;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    WindowsSettings windows;
    // "stallLimitSeconds": a check or download that receives nothing for this long fails.
    std::chrono::milliseconds stall_limit{30'000};
    // "zipMaxEntries", "zipMaxBytes": caps on a ZIP release (entries, bytes once extracted).
    ZipLimits zip_limits;
    LoopbackHttp loopback_http = LoopbackHttp::Refused; // what the build allows, not a key
    std::optional<SignedFeedSettings> signed_feed;      // what the build requires, not a key
    std::optional<OfferChoiceFiles> choice_files;       // none: no version can be skipped
};

inline constexpr std::string_view insecure_endpoint_text =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The transport rule for every address the updater requests, endpoints and download URLs
// alike: https, or plain http to loopback where the build allows it, or anything when the
// insecure switch is on.
Result<Ok> check_transport(const std::string& url, const UpdaterSettings& settings);

using delivery::insecure_download_text;

// The delivery room's transport policy as these settings set it.
delivery::TransportPolicy transport_policy(const UpdaterSettings& settings);

// The settings a build fixes for the store server at `store_url` (scheme and host): its
// update endpoint, the release public key `pubkey`, and signed versions required. Fails
// like a configuration naming that endpoint would (an insecure one, for example).
Result<UpdaterSettings> store_updater_settings(std::string_view store_url, std::string_view pubkey,
                                               LoopbackHttp loopback_http);

// Reads the updater object. Each key may also be written in kebab case; a key given twice
// (in either spelling) is an error; unknown keys are ignored.
Result<UpdaterSettings> parse_updater_settings(std::string_view json_text, LoopbackHttp loopback_http);

// The start-up failure text: names the updater section and gives the reason.
std::string updater_settings_error(std::string_view reason);

} // namespace brambledock::update
