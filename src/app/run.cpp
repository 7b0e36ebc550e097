#include "app/run.h"

#include "app/app_config.h"
#include "app/lifecycle.h"
#include "app/lifecycle_exit.h"
#include "app/program_arguments.h"
#include "app/startup_messages.h"
#include "app/window_icon.h"
#include "assets/asset_server.h"
#include "assets/interface_files.h"
#include "assets/origin.h"
#include "bridge/secret/invoke_key.h"
#include "bridge/transport/shell_bridge.h"
#include "commands/all_commands.h"
#include "commands/command_table.h"
#include "commands/games/games.h"
#include "commands/games/games_feed_gate.h"
#include "commands/games/play.h"
#include "commands/updater.h"
#include "platform/os/thread.h"
#include "platform/ui/web_view.h"

#include <brambledock/build_settings.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

namespace brambledock::app {
namespace {

constexpr std::size_t config_thread_stack = std::size_t{8} * 1024 * 1024;

// Test builds with BRAMBLEDOCK_TRACE_STARTUP=1 write "startup <ms> <step>" lines on the error
// output, the milliseconds counted from the start of run(): where start-up spends its time.
class StartupTrace {
public:
    StartupTrace()
        : m_on(build::webdriver && process_environment("BRAMBLEDOCK_TRACE_STARTUP").value_or("") == "1") {}
    void operator()(std::string_view step) const {
        if (!m_on)
            return;
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - m_start;
        (void)std::fprintf(stderr, "startup %8.1f %.*s\n", elapsed.count(), static_cast<int>(step.size()),
                           step.data());
    }

private:
    bool m_on;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

int fatal(std::string_view prefix, std::string_view detail = {}) {
    std::cerr << prefix << detail << std::endl;
    return exit_code_fatal;
}

// What the configuration thread hands back.
struct Context {
    AppConfig config;
    assets::PackedTable interface;
    // Reads its settings once, here: an unusable updater section stops the start-up.
    std::shared_ptr<const update::Updater> updater;
};

platform::ErrorDialog runtime_missing_dialog() {
    return {std::string(runtime_missing_title), std::string(runtime_missing_before_link),
            std::string(runtime_missing_link), std::string(runtime_missing_after_link)};
}

} // namespace

int run(int argc, char** argv) {
    // The main thread keeps the process's own name, which ps, system monitors and pgrep show.
    record_program_arguments(argc, argv);
    const StartupTrace trace;

    // 1. The key that guards the command bridge for this run.
    const std::string invoke_key = bridge::make_invoke_key();
    // How the program ends (window closed, restart, an installed update) with the arguments
    // it got. An installation runs the exit clean-up and ends the process from its own
    // thread, so the lifecycle must outlive every thread: run() never returns once the loop
    // has run (see the end), and clean-up steps added here must be safe on any thread.
    Lifecycle lifecycle(program_arguments());

    // 2. The configuration, built on its own thread with a large stack.
    std::optional<Result<Context>> built;
    const auto started = platform::run_on_thread_and_wait("gen-context", config_thread_stack, [&] {
        auto config = build_app_config(this_build_settings(), process_environment, program_arguments());
        if (!config) {
            built.emplace(Error{config.error()});
            return;
        }
        // The store address in effect: a test build's BRAMBLEDOCK_STORE_URL moves the update
        // endpoint along with the catalogue.
        auto updater = commands::start_updater(config->store_url, lifecycle.arguments(),
                                               std::make_shared<LifecycleExit>(lifecycle),
                                               config->data_folder, config->test_limits.stall_limit);
        if (!updater) {
            built.emplace(Error{updater.error()});
            return;
        }
        built.emplace(
            Context{std::move(config).value(), assets::interface_files(), std::move(updater).value()});
    });
    if (!started)
        return fatal(thread_creation_failed);
    if (!*built)
        return fatal(context_creation_failed, built->error());
    trace("configuration and updater built");
    const Context context = std::move(*built).value();
    const AppConfig& config = context.config;

    // 3. The event loop and the web context.
    auto created = platform::Shell::create({
        .data_directory = config.data_folder,
        .developer_tools = config.developer_tools,
        .autoplay_without_gesture = true,
        .automation = config.automation,
        .single_page = true,
        .application_name = config.product_name,
        .version_major = build::version_major,
        .version_minor = build::version_minor,
        .version_patch = build::version_patch,
    });
    if (!created)
        return fatal(running_failed, created.error());
    platform::Shell& shell = **created;
    trace("web context created");

    shell.register_scheme(std::string(assets::interface_scheme), [table = context.interface, &trace](
                                                                     platform::SchemeRequest request,
                                                                     platform::SchemeResponder responder) {
        trace("asset requested: " + request.uri);
        auto answer = assets::serve_asset(table, request.uri);
        trace("asset decompressed: " + request.uri);
        responder.respond({answer.status, std::move(answer.headers), std::move(answer.body)});
    });
    const std::vector<std::string> our_pages = {std::string(assets::interface_url_pattern)};
    if (auto added = shell.add_user_script({store_bootstrap_script(config.store_url), our_pages}); !added)
        return fatal(running_failed, added.error());

    // The command bridge: the ipc scheme, its fallback, its page scripts and the commands.
    const bridge::ShellBridgeOptions bridge_options{
        .invoke_key = invoke_key,
        .interface_origin = std::string(assets::interface_origin),
        .interface_url_pattern = our_pages.front(),
        .window_label = config.main_window.label,
        .permissions = commands::main_window_permissions(),
        .os_name = this_build().os,
    };
    // Restart and exit end the main loop first, from whichever thread asks.
    lifecycle.set_loop_quitter([&shell](int code) {
        platform::Shell::run_on_main([&shell, code] { shell.quit(code); });
        return true;
    });
    auto installed = bridge::ShellBridge::install(shell, bridge_options);
    if (!installed)
        return fatal(running_failed, installed.error());
    const auto test_commands =
        build::webdriver ? commands::TestCommands::Include : commands::TestCommands::Exclude;
    // Games started from the library are watched until they end, for their running state and
    // play time.
    const auto play = commands::start_play_sessions(config.data_folder, config.test_limits.stop_grace);
    const auto games = commands::start_game_library(config.data_folder, commands::launch_through(play),
                                                    config.test_limits.stall_limit);
    commands::register_all_commands(
        installed.value()->bridge(),
        {.ending = {.request_restart = [&lifecycle] { lifecycle.request_restart(); },
                    .request_exit = [&lifecycle](int code) { lifecycle.request_exit(code); }},
         .updater = context.updater,
         .games = games,
         .downloads = commands::start_downloads(games, config.data_folder, commands::switch_after_play(play)),
         .games_feed = commands::start_games_feed(config.store_url, config.data_folder, *games),
         .play = play,
         .test_commands = test_commands});

    if constexpr (build::webdriver) {
        // Start-up measurements (bench/startup) read these lines: "first-paint", and
        // "catalogue-shown" once the store's grid has games in it.
        if (process_environment("BRAMBLEDOCK_REPORT_FIRST_PAINT").value_or("") == "1") {
            if (auto reported = shell.report_paint_marks(our_pages,
                                                         [&trace](const std::string& mark) {
                                                             trace(mark);
                                                             std::puts(mark.c_str()), std::fflush(stdout);
                                                         });
                !reported)
                return fatal(running_failed, reported.error());
        }
    }

    trace("schemes, scripts and commands registered");

    // The web view cannot be used: tell the user as the runtime-missing dialog does, then stop.
    int exit_code = 0;
    auto setup_failed_with = [&](const std::string& reason) {
        shell.show_error_dialog(runtime_missing_dialog());
        std::cerr << setup_failed << reason << std::endl;
        exit_code = exit_code_fatal;
        shell.quit(exit_code_fatal);
    };
    shell.on_web_view_failed(setup_failed_with);

    // 4. Once the loop runs: the main window with the packed interface's entry page.
    shell.on_ready([&] {
        const platform::WindowOptions window{
            .title = config.main_window.title,
            .width = config.main_window.width,
            .height = config.main_window.height,
            .icon = window_icon_png(),
            .background = platform::Colour{config.main_window.background[0], config.main_window.background[1],
                                           config.main_window.background[2]},
        };
        trace("event loop ready");
        if (auto opened = shell.open_main_window(window, std::string(assets::interface_entry_uri)); !opened)
            setup_failed_with(opened.error());
        trace("window and web view created, entry page requested");
    });

    exit_code = shell.run();
    // End like a closed window whichever way the loop ended: bridge, web view and web context
    // released (so the web view's storage is written out), then the exit clean-up and the
    // ending itself, with a new instance first after a restart. Ending here rather than
    // returning keeps the lifecycle alive for an installation still running on its thread.
    installed.value().reset();
    created.value().reset();
    // The games started keep running: the player closed the store, not them.
    play->quit(play::OnQuit::KeepGamesRunning);
    lifecycle.finish(exit_code);
}

} // namespace brambledock::app
