// The program's configuration, fixed at build time and put together at start-up.
#pragma once

#include "app/data_folder.h"
#include "app/test_limits.h"
#include "common/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brambledock::app {

// The only window. The permission set grants commands to windows by this label.
struct MainWindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1250; // logical pixels of the content area; the system places the window,
    int height = 700; // and it can be resized to any size
    // The interface's window colour (--color-window in its theme), red, green and blue: the
    // window shows it from the moment it opens, so the page's first frame follows a dark
    // window rather than a light one.
    std::array<std::uint8_t, 3> background{0x0e, 0x10, 0x13};
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    // Base address of the store server (scheme and host, no path, no trailing slash).
    std::string store_url;
    MainWindowConfig main_window;
    std::filesystem::path data_folder;
    bool developer_tools = false;
    // Started by a WebDriver session (test builds only).
    bool automation = false;
    // Test builds only; none otherwise.
    TestLimits test_limits;
};

// What the build fixes; the parameters of build_app_config() that tests vary. The
// program's name, version and identifier come from this_build() (common/build_info.h).
struct BuildSettings {
    std::string_view product_name, version, identifier, store_url;
    // A test build: BRAMBLEDOCK_STORE_URL and the time limits of test_limits.h are read.
    bool test_environment = false;
    bool webdriver = false;
    bool developer_tools = false;
};
BuildSettings this_build_settings();

// The argument that asks a test build to let a WebDriver session drive it.
inline constexpr std::string_view automation_argument = "--automation";

Result<AppConfig> build_app_config(const BuildSettings& build, const EnvironmentLookup& environment,
                                   std::span<const std::string> arguments);

// The store address the interface talks to: the build's, or in test builds the
// BRAMBLEDOCK_STORE_URL environment variable (an http or https origin without a path).
Result<std::string> resolve_store_url(const BuildSettings& build, const EnvironmentLookup& environment);

// The page script that hands the store address to the interface before its own scripts
// run: window.__BRAMBLEDOCK__.storeUrl.
std::string store_bootstrap_script(std::string_view store_url);

} // namespace brambledock::app
