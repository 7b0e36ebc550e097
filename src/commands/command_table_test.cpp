// The command table against what is registered, what is granted, and what the interface's
// typed command map (ui/src/bridge/commands.ts) names.
#include "bridge/command_name.h"
#include "commands/all_commands.h"
#include "commands/bridge_fixture.h"
#include "commands/command_table.h"
#include "commands/games/play.h"
#include "test_support/scratch_dir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

namespace brambledock::commands {
namespace {

// Takes a plain function pointer, so a lambda passed here must capture nothing. The result is a
// sorted set, which the set_difference calls below depend on.
std::set<std::string> entries_where(bool (*keep)(Access)) {
    std::set<std::string> names;
    for (const auto& entry : command_table())
        if (keep(entry.access))
            names.insert(bridge::plugin_command_name(entry.component, entry.command));
    return names;
}

// Reads the interface's source as text. A file that can't be opened gives an empty set instead of
// an error, so the caller has to check for that.
std::set<std::string> page_map_commands() {
    std::ifstream file(std::filesystem::path(BRAMBLEDOCK_SOURCE_DIR) / "ui/src/bridge/commands.ts");
    std::stringstream text;
    text << file.rdbuf();
    // The closing quote must be followed by a colon, so map keys count and other uses don't:
    // 'plugin:games|status': is taken, while the same string passed as an argument is skipped.
    static const std::regex key(R"('(plugin:[a-z_]+\|[a-z_]+)'\s*:)");
    std::set<std::string> names;
    // The regex iterators point into this string, so it has to be a named variable that outlives
    // the loop.
    const auto content = text.str();
    for (auto it = std::sregex_iterator(content.begin(), content.end(), key); it != std::sregex_iterator();
         ++it)
        names.insert((*it)[1].str());
    return names;
}

TEST(CommandTable, EveryRegisteredCommandIsListedAndEveryListedOneRegistered) {
    test_support::ScratchDir scratch;
    games::LibrarySettings settings;
    settings.root = scratch / "games";
    auto library = std::make_shared<games::GameLibrary>(settings, games::Launcher{});
    test_support::BridgeHarness h;
    // Registration calls none of the handlers, so empty openers and do-nothing endings are enough.
    // The updater is null, yet its commands are still expected among the registered ones.
    register_commands(h.bridge,
                      {.ending = {.request_restart = [] {}, .request_exit = [](int) {}},
                       .updater = nullptr,
                       .games = library,
                       .downloads = start_downloads(library, scratch.path()),
                       .play = start_play_sessions(scratch.path())},
                      DesktopOpener{}, FolderOpener{});
    const auto registered = h.bridge.registered_commands();
    // Equality checks both directions: a registered command without a table line fails, and so
    // does a Page or HostOnly line that nothing registers.
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()),
              entries_where([](Access a) { return a == Access::Page || a == Access::HostOnly; }));
}

TEST(CommandTable, TheMainWindowIsGrantedThePageEntriesAndTheLibraryDefaultsAlone) {
    const auto permissions = main_window_permissions();
    const auto granted = entries_where([](Access a) { return a != Access::HostOnly; });
    // The count closes the gap the loop leaves: every expected name being allowed would not reveal
    // an extra grant, but a matching total does.
    EXPECT_EQ(permissions.grant_count(bridge::main_window_label), granted.size());
    for (const auto& name : granted)
        EXPECT_TRUE(permissions.allows(bridge::main_window_label, name)) << name;
    for (const auto& name : entries_where([](Access a) { return a == Access::HostOnly; }))
        EXPECT_FALSE(permissions.allows(bridge::main_window_label, name)) << name;
}

// The `games` component mixes a listed command with an unlisted one, to show that just the
// offending name is reported and not the whole component.
TEST(CommandTable, ComponentsWithACommandMissingFromTheTableAreRefused) {
    bridge::Component games("games");
    games.add("status", bridge::RunOn::MainThread,
              [](bridge::Invocation&) -> bridge::Payload { return nullptr; });
    games.add("format_disk", bridge::RunOn::MainThread,
              [](bridge::Invocation&) -> bridge::Payload { return nullptr; });
    bridge::Component tray("tray");
    tray.add("new", bridge::RunOn::MainThread,
             [](bridge::Invocation&) -> bridge::Payload { return nullptr; });
    EXPECT_EQ(unlisted_commands(games), std::vector<std::string>{"plugin:games|format_disk"});
    // A library default is granted, not ours to register.
    EXPECT_EQ(unlisted_commands(tray), std::vector<std::string>{"plugin:tray|new"});
}

TEST(CommandTable, TheInterfacesCommandMapNamesThePageEntries) {
    const auto page_map = page_map_commands();
    // Stops here on an empty map, because the first difference below would then be empty too and
    // pass without having compared anything.
    ASSERT_FALSE(page_map.empty()) << "ui/src/bridge/commands.ts not read";
    const auto page = entries_where([](Access a) { return a == Access::Page; });
    std::vector<std::string> unknown;
    std::ranges::set_difference(page_map, page, std::back_inserter(unknown));
    EXPECT_TRUE(unknown.empty()) << "in commands.ts, not granted: " << ::testing::PrintToString(unknown);
    // Answered for the page library's own calls; the interface's code calls none of them.
    std::vector<std::string> unused;
    std::ranges::set_difference(page, page_map, std::back_inserter(unused));
    // The exact list makes this fail in two cases: when a new Page command is missing from
    // commands.ts, and when the interface starts to use one of these three. Either the map or this
    // list then has to change.
    EXPECT_EQ(unused, (std::vector<std::string>{"plugin:app|bundle_type", "plugin:app|shell_version",
                                                "plugin:app|supports_multiple_windows"}));
}

} // namespace
} // namespace brambledock::commands
