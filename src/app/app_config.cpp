/*
 * Turns the build's fixed settings, the environment and the command line into one AppConfig, or
 * into the first error met on the way. this_build_settings() gives the build's half; tests pass
 * their own BuildSettings and lookup function instead. build_app_config() settles the store
 * address first, then the time limits, then the data folder, so with several bad values the store
 * address is the one reported.
 */
#include "app/app_config.h"

#include "common/build_info.h"

#include <algorithm>
#include <brambledock/build_settings.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace brambledock::app {

BuildSettings this_build_settings() {
    const BuildInfo& identity = this_build();
    return {
        .product_name = identity.product_name,
        .version = identity.version,
        .identifier = identity.identifier,
        .store_url = build::store_url,
        .test_environment = build::test_environment,
        .webdriver = build::webdriver,
        .developer_tools = build::devtools,
    };
}

Result<std::string> resolve_store_url(const BuildSettings& build, const EnvironmentLookup& environment) {
    if (!build.test_environment)
        return std::string(build.store_url);
    const auto from_env = environment("BRAMBLEDOCK_STORE_URL");
    if (!from_env || from_env->empty())
        return std::string(build.store_url);
    static const std::regex origin(R"(https?://[A-Za-z0-9.\-\[\]:]+)");
    if (!std::regex_match(*from_env, origin))
        return Error{"BRAMBLEDOCK_STORE_URL must be an http or https origin without a path: " + *from_env};
    return *from_env;
}

Result<AppConfig> build_app_config(const BuildSettings& build, const EnvironmentLookup& environment,
                                   std::span<const std::string> arguments) {
    AppConfig config;
    config.product_name = build.product_name;
    config.version = build.version;
    config.identifier = build.identifier;
    config.main_window.title = build.product_name;
    config.developer_tools = build.developer_tools;
    // Needs both the build flag and the exact argument; either one alone leaves it false.
    config.automation = build.webdriver &&
                        std::find(arguments.begin(), arguments.end(), automation_argument) != arguments.end();

    auto store_url = resolve_store_url(build, environment);
    if (!store_url)
        return Error{store_url.error()};
    config.store_url = std::move(store_url).value();

    // Other builds keep the default limits without looking at the variables, so a malformed one
    // cannot stop their start-up.
    if (build.test_environment) {
        auto limits = read_test_limits(environment);
        if (!limits)
            return Error{limits.error()};
        config.test_limits = *limits;
    }

    auto folder = data_folder(environment, build.identifier);
    if (!folder)
        return Error{folder.error()};
    config.data_folder = std::move(folder).value();
    return config;
}

std::string store_bootstrap_script(std::string_view store_url) {
    // JSON text is a valid JavaScript string literal, whatever the address holds.
    return "window.__BRAMBLEDOCK__ = Object.assign(window.__BRAMBLEDOCK__ || {}, { storeUrl: " +
           nlohmann::json(std::string(store_url)).dump() + " });";
}

} // namespace brambledock::app
