#include "app/app_config.h"
#include "app/test_environment.h"
#ifdef _WIN32
#include "platform/files/known_folders.h"
#endif

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace brambledock::app {
namespace {

using testing::environment;

BuildSettings test_build(bool from_env, bool webdriver) {
    return {"BrambleDock", "0.1.1", "com.ashgrove.tidelark", "http://127.0.0.1:8787", from_env,
            webdriver,     false};
}

TEST(AppConfig, MainWindowAndDataFolder) {
    const std::vector<std::string> no_arguments;
    const auto config =
        build_app_config(test_build(false, false), environment({{"XDG_DATA_HOME", "/tmp/d"}}), no_arguments);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->main_window.label, "main");
    EXPECT_EQ(config->main_window.title, "BrambleDock");
    EXPECT_EQ(config->main_window.width, 1250);
    EXPECT_EQ(config->main_window.height, 700);
#ifdef _WIN32
    // The system's local application-data folder, whatever the environment says.
    EXPECT_EQ(config->data_folder, *platform::local_application_data_folder() / "com.ashgrove.tidelark");
#else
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
    const std::string css = text.str();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(css, found, std::regex("--color-window: *#([0-9a-fA-F]{6});")));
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
        if (*url)
            EXPECT_EQ(result.ok() ? *result : result.error(), url);
        else
            EXPECT_FALSE(result.ok()) << *result;
    }
}

TEST(AppConfig, AutomationOnlyWhenCompiledInAndAskedFor) {
    const auto env = environment({{"HOME", "/home/ana"}});
    const std::vector<std::string> asked = {"--automation"}, other = {"--other"};
    EXPECT_TRUE(build_app_config(test_build(true, true), env, asked)->automation);
    EXPECT_FALSE(build_app_config(test_build(true, true), env, other)->automation);
    EXPECT_FALSE(build_app_config(test_build(true, false), env, asked)->automation);
}

TEST(AppConfig, BootstrapScriptQuotesTheAddress) {
    EXPECT_EQ(
        store_bootstrap_script("http://127.0.0.1:8787"),
        R"(window.__BRAMBLEDOCK__ = Object.assign(window.__BRAMBLEDOCK__ || {}, { storeUrl: "http://127.0.0.1:8787" });)");
    EXPECT_NE(store_bootstrap_script("a\"b\\c").find(R"("a\"b\\c")"), std::string::npos);
}

} // namespace
} // namespace brambledock::app
