#include "commands/app_info.h"
#include "commands/bridge_fixture.h"
#include "commands/command_table.h"
#include "commands/opener.h"

#include <brambledock/build_settings.h>
#include <gtest/gtest.h>

namespace brambledock::commands {
namespace {

TEST(OpenerComponent, PathsMustBeAbsoluteAndDesktopFailuresReachThePage) {
    test_support::BridgeHarness h;
    std::vector<std::filesystem::path> revealed;
    // The shipped permissions include the https pattern, so the address below gets past the URL
    // limit and reaches the handler that fails.
    h.bridge.register_component(make_opener_component(
        main_window_permissions(),
        DesktopOpener{
            [](const std::string&) -> Result<Ok> { return Error{"no handler for this kind of address"}; },
            [](const std::filesystem::path&) -> Result<Ok> { return Ok{}; },
            [&](const std::vector<std::filesystem::path>& paths) -> Result<Ok> {
                revealed = paths;
                return Ok{};
            }}));

    // The handler's error text arrives unchanged as the answer's body, whereas a refused argument
    // is worded with the argument's and the command's name.
    EXPECT_EQ(h.call("plugin:opener|open_url", {{"url", "https://example.com"}})->body.json(),
              "no handler for this kind of address");
    EXPECT_EQ(h.call("plugin:opener|reveal_item_in_dir", {{"paths", {"relative/file"}}})->body.json(),
              "invalid args `paths` for command `reveal_item_in_dir`: path must be absolute: relative/file");
    // Shows that the relative path was refused before the desktop handler could record it.
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(h.call("plugin:opener|reveal_item_in_dir", {{"paths", {"/tmp/a", "/tmp/b"}}})->ok);
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{"/tmp/a", "/tmp/b"}));
}

TEST(AppComponent, AnswersThisBuildsFacts) {
    const auto info = app_info_of(this_build());
    EXPECT_EQ(info.version, build::version);
    EXPECT_EQ(info.name, "BrambleDock");
    EXPECT_EQ(info.identifier, build::identifier);
    // Repeats the fallback to "unknown" so that the test holds both for packaged builds and for
    // those without an installer kind.
    EXPECT_EQ(info.bundle_type, build::installer_kind.empty() ? "unknown" : build::installer_kind);
}

} // namespace
} // namespace brambledock::commands
