#include "update/build_info.h"

#include <brambledock/build_settings.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace brambledock::update {
namespace {

constexpr const char* architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return "unknown";
#endif
}

// Test builds (those that take the store address from the environment) also take the stall
// limit from BRAMBLEDOCK_UPDATE_STALL_SECONDS, so that a journey need not wait half a minute.
// A value that is not a number goes through as text, for the settings to refuse at start-up.
nlohmann::ordered_json stall_limit_seconds() {
    const char* text = build::store_url_from_env ? std::getenv("BRAMBLEDOCK_UPDATE_STALL_SECONDS") : nullptr;
    if (!text)
        return 30;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0')
        return text;
    return seconds;
}

} // namespace

std::vector<std::string> BuildInfo::fallback_platform_keys() const {
    std::vector<std::string> keys;
    if (!installer_kind.empty())
        keys.push_back(os + "-" + arch + "-" + installer_kind);
    keys.push_back(os + "-" + arch);
    return keys;
}

std::string BuildInfo::user_agent() const {
    return "brambledock-updater/" + version;
}

BuildInfo this_build() {
    return BuildInfo{
        .product_name = std::string(build::product_name),
        .version = std::string(build::version),
        .os = "linux",
        .arch = architecture(),
        .installer_kind = std::string(build::installer_kind),
    };
}

std::string updater_settings_json(std::string_view store_url) {
    nlohmann::ordered_json settings = {
        {"active", true},
        {"dialog", false},
        {"endpoints", {std::string(store_url) + "/api/updates.php"}},
        {"pubkey", std::string(build::update_pubkey)},
        {"requireSignedVersion", true},
        {"stallLimitSeconds", stall_limit_seconds()},
    };
    return settings.dump();
}

} // namespace brambledock::update
