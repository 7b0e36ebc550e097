/*
 * Checks how the configuration is put together from build flags, environment and arguments, and
 * the script that passes the store address to the page. The tests reach the code through its
 * parameters: test_build() makes the build settings and environment() stands in for the process
 * environment, so the variables of the machine running them play no part in the lookups. The
 * address and time-limit rules are tables of cases, where an empty or non-empty text decides
 * whether success or an error is expected.
 */
#include "app/app_config.h"
#include "app/test_environment.h"
#ifdef _WIN32
#include "platform/files/known_folders.h"
#endif

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace brambledock::app {
namespace {

using testing::environment;

// The fields are filled by position, so their order must follow BuildSettings: name, version,
// identifier, store address, then the test environment, WebDriver and developer tools flags. The
// text fields are views, which string literals outlive.
BuildSettings test_build(bool from_env, bool webdriver) {
    return {"BrambleDock", "0.1.1", "com.ashgrove.tidelark", "http://127.0.0.1:8787", from_env,
            webdriver,     false};
}

TEST(AppConfig, MainWindowAndDataFolder) {
    const std::vector<std::string> no_arguments;
    const auto config =
        build_app_config(test_build(false, false), environment({{"XDG_DATA_HOME", "/tmp/d"}}), no_arguments);
    // ASSERT rather than EXPECT, because the lines below read the value, which a failed result
    // does not have.
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->main_window.label, "main");
    EXPECT_EQ(config->main_window.title, "BrambleDock");
    EXPECT_EQ(config->main_window.width, 1250);
    EXPECT_EQ(config->main_window.height, 700);
#ifdef _WIN32
    // The system's local application-data folder, whatever the environment says.
    EXPECT_EQ(config->data_folder, *platform::local_application_data_folder() / "com.ashgrove.tidelark");
#else
    // The folder is the XDG_DATA_HOME given above with the build's identifier added as its last
    // part.
    EXPECT_EQ(config->data_folder, "/tmp/d/com.ashgrove.tidelark");
#endif
    EXPECT_FALSE(config->automation);
}

#ifdef BRAMBLEDOCK_THEME_CSS
// The window's colour is the interface's own: a change of the theme's must reach it.
TEST(AppConfig, WindowBackgroundIsTheInterfaceWindowColour) {
    std::ifstream theme(BRAMBLEDOCK_THEME_CSS);
    ASSERT_TRUE(theme) << BRAMBLEDOCK_THEME_CSS;
    std::ostringstream text;
    text << theme.rdbuf();
    // Kept in a named variable because the match results hold iterators into this text, which
    // channel() reads later.
    const std::string css = text.str();
    std::smatch found;
    // Takes exactly six hex digits up to the semicolon, so a theme that writes the colour in
    // another form, such as three digits or rgb(), fails here instead of being compared wrongly.
    ASSERT_TRUE(std::regex_search(css, found, std::regex("--color-window: *#([0-9a-fA-F]{6});")));
    // Channel n is the pair of digits starting at 2 * n, read in base 16: with 0e1013, channel(1)
    // takes "10", which is 16.
    const auto channel = [&](int n) { return std::stoi(found[1].str().substr(2 * n, 2), nullptr, 16); };
    const MainWindowConfig window;
    EXPECT_EQ(window.background[0], channel(0));
    EXPECT_EQ(window.background[1], channel(1));
    EXPECT_EQ(window.background[2], channel(2));
}
#endif

// The environment may move the store only in builds made for it, and only to an origin.
TEST(AppConfig, StoreAddressFromTheEnvironment) {
    struct Case {
        bool from_env;
        std::map<std::string, std::string> env;
        const char* url; // "" for an error
    };
    // The first case sets a valid address that a build without the flag must ignore. Next come
    // origins that are accepted, including a bracketed IPv6 host, then an unset and an empty
    // variable, which both fall back to the build's address. The last three are refused for a
    // path, another scheme, and characters that could end a string in a script.
    const Case cases[] = {
        {false, {{"BRAMBLEDOCK_STORE_URL", "http://127.0.0.1:9999"}}, "http://127.0.0.1:8787"},
        {true, {{"BRAMBLEDOCK_STORE_URL", "http://127.0.0.1:9999"}}, "http://127.0.0.1:9999"},
        {true, {{"BRAMBLEDOCK_STORE_URL", "https://store.example:8443"}}, "https://store.example:8443"},
        {true, {{"BRAMBLEDOCK_STORE_URL", "http://[::1]:9999"}}, "http://[::1]:9999"},
        {true, {}, "http://127.0.0.1:8787"},
        {true, {{"BRAMBLEDOCK_STORE_URL", ""}}, "http://127.0.0.1:8787"},
        {true, {{"BRAMBLEDOCK_STORE_URL", "http://127.0.0.1:9999/api"}}, ""},
        {true, {{"BRAMBLEDOCK_STORE_URL", "ftp://127.0.0.1"}}, ""},
        {true, {{"BRAMBLEDOCK_STORE_URL", "http://x\"});alert(1);//"}}, ""},
    };
    for (const auto& [from_env, env, url] : cases) {
        const auto result = resolve_store_url(test_build(from_env, false), environment(env));
        // An expected address is compared with the error text if the call failed, so the test
        // output shows the reason. The other branch reads the value only when its check fails,
        // which is when there is one.
        if (*url)
            EXPECT_EQ(result.ok() ? *result : result.error(), url);
        else
            EXPECT_FALSE(result.ok()) << *result;
    }
}

TEST(AppConfig, AutomationOnlyWhenCompiledInAndAskedFor) {
    // HOME lets the data folder be found where the environment decides it, so each configuration
    // below is built and can be read without a check.
    const auto env = environment({{"HOME", "/home/ana"}});
    const std::vector<std::string> asked = {"--automation"}, other = {"--other"};
    EXPECT_TRUE(build_app_config(test_build(true, true), env, asked)->automation);
    EXPECT_FALSE(build_app_config(test_build(true, true), env, other)->automation);
    // The argument is present but the build lacks WebDriver support, so it has no effect.
    EXPECT_FALSE(build_app_config(test_build(true, false), env, asked)->automation);
}

// Test builds take their time limits from the environment by one rule; other builds read none.
TEST(AppConfig, TestLimitsFromTheEnvironment) {
    using std::chrono::milliseconds;
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<milliseconds> stall, grace;
        std::string error; // empty: the configuration is built
    };
    // Values are seconds, compared in milliseconds: 1.5 gives 1500. The largest accepted values,
    // 86400 and 600, are listed, and 601 is just past the second. 0.0001 seconds is a tenth of a
    // millisecond and must come out as 1, not 0. An empty variable counts as unset, and the error
    // must name the variable, its range and the text given.
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt, ""},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", ""}}, std::nullopt, std::nullopt, ""},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "1.5"}, {"BRAMBLEDOCK_STOP_GRACE_SECONDS", "0.3"}},
         milliseconds(1500),
         milliseconds(300),
         ""},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "86400"}, {"BRAMBLEDOCK_STOP_GRACE_SECONDS", "600"}},
         milliseconds(86'400'000),
         milliseconds(600'000),
         ""},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "0.0001"}}, milliseconds(1), std::nullopt, ""},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "2s"}},
         std::nullopt,
         std::nullopt,
         "BRAMBLEDOCK_UPDATE_STALL_SECONDS must be a number of seconds above 0, at most 86400: 2s"},
        {{{"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "0"}},
         std::nullopt,
         std::nullopt,
         "BRAMBLEDOCK_UPDATE_STALL_SECONDS must be a number of seconds above 0, at most 86400: 0"},
        {{{"BRAMBLEDOCK_STOP_GRACE_SECONDS", "601"}},
         std::nullopt,
         std::nullopt,
         "BRAMBLEDOCK_STOP_GRACE_SECONDS must be a number of seconds above 0, at most 600: 601"},
        {{{"BRAMBLEDOCK_STOP_GRACE_SECONDS", "nan"}},
         std::nullopt,
         std::nullopt,
         "BRAMBLEDOCK_STOP_GRACE_SECONDS must be a number of seconds above 0, at most 600: nan"},
    };
    const std::vector<std::string> no_arguments;
    for (const auto& c : cases) {
        auto variables = c.variables;
        // Added to each case so that a missing data folder cannot be the error where the
        // environment decides the folder.
        variables["XDG_DATA_HOME"] = "/tmp/d";
        const auto config = build_app_config(test_build(true, false), environment(variables), no_arguments);
        if (!c.error.empty()) {
            ASSERT_FALSE(config.ok());
            EXPECT_EQ(config.error(), c.error);
            // A refused case has no limits to compare, and it also skips the check on other
            // builds; the malformed value after the loop covers that.
            continue;
        }
        ASSERT_TRUE(config.ok()) << config.error();
        // Both sides are optional, so a case without a limit passes only if the configuration has
        // none either.
        EXPECT_EQ(config->test_limits.stall_limit, c.stall);
        EXPECT_EQ(config->test_limits.stop_grace, c.grace);
        // A build not made for tests reads none of it, good or bad.
        const auto shipped = build_app_config(test_build(false, false), environment(variables), no_arguments);
        ASSERT_TRUE(shipped.ok()) << shipped.error();
        EXPECT_FALSE(shipped->test_limits.stall_limit || shipped->test_limits.stop_grace);
    }
    const auto shipped = build_app_config(
        test_build(false, false),
        environment({{"XDG_DATA_HOME", "/tmp/d"}, {"BRAMBLEDOCK_UPDATE_STALL_SECONDS", "bad"}}),
        no_arguments);
    EXPECT_TRUE(shipped.ok());
}

TEST(AppConfig, BootstrapScriptQuotesTheAddress) {
    EXPECT_EQ(
        store_bootstrap_script("http://127.0.0.1:8787"),
        R"(window.__BRAMBLEDOCK__ = Object.assign(window.__BRAMBLEDOCK__ || {}, { storeUrl: "http://127.0.0.1:8787" });)");
    // The input is a"b\c. In the script the quote and the backslash must each gain a backslash, so
    // that the address stays inside its string literal.
    EXPECT_NE(store_bootstrap_script("a\"b\\c").find(R"("a\"b\\c")"), std::string::npos);
}

} // namespace
} // namespace brambledock::app
