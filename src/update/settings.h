// The updater's settings, read once at start-up from the updater section of the program's
// configuration (a JSON object). A fault there stops the program from starting.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

// Plain HTTP to this machine is fine for development and test builds, whose store server runs
// on loopback; anything else must use https unless the settings' insecure switch says otherwise.
enum class LoopbackHttp { Refused, Allowed };

enum class InstallMode { BasicUi, Quiet, Passive };

// What one archive may hold. A release is a handful of files; the caps stop an archive that
// unpacks to far more than it weighs from filling the disk.
struct ZipLimits {
    std::uint64_t max_entries = 10'000;
    std::uint64_t max_total_bytes = 4ull * 1024 * 1024 * 1024; // of file data, once extracted
    // Game packages: tar (gzip or zstd) as well as ZIP, and files keep their execute bits.
    bool package_formats = false;
    // A stricter judge of entry names than the built-in one, or none; answers why it refuses.
    using NameCheck = Result<std::string> (*)(std::string_view name);
    NameCheck check_name = nullptr;
    bool operator==(const ZipLimits&) const = default;
};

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
};

inline constexpr std::string_view insecure_endpoint_text =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The transport rule for every address the updater requests, endpoints and download URLs
// alike: https, or plain http to loopback where the build allows it, or anything when the
// insecure switch is on.
Result<Ok> check_transport(const std::string& url, const UpdaterSettings& settings);

inline constexpr std::string_view insecure_download_text =
    "The release's download URL must use a secure protocol like `https`.";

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
