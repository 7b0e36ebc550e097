// The installed program of the Windows update journey (tests/windows/update.sh). The real
// brambledock.exe cannot run on these machines (no WebView2 runtime: it stops at the
// runtime-missing dialog), so the journey's installers carry this stand-in under the
// program's name, built once as 0.1.1 and once as 0.2.0 (JOURNEY_VERSION), with the
// program's own version block. It does what the journey needs of the program:
//
//  - Every start appends one line to <LocalAppData>\BrambleDock-journey\starts.txt: its
//    version, then each command-line argument as the program reads them, separated by tabs.
//  - With BRAMBLEDOCK_JOURNEY_STORE_URL and BRAMBLEDOCK_JOURNEY_PUBKEY (the Base64 of a
//    minisign public key) in its environment, it then updates itself as the program does
//    once the user accepts an offer: the page's two calls, plugin:updater|check and
//    plugin:updater|download_and_install, go through the command bridge (the main window's
//    permission set, the program's updater component) to the host's updater, which checks
//    the store, downloads and verifies the release, starts its installer through the shell
//    with the update arguments and ends the process with exit code 0 through the lifecycle.
//    A failure is written to the error output and ends it with exit code 1 (the program
//    would keep running); no update on offer ends it with exit code 3. The two variables are
//    taken out of the environment first, so that the program the installer starts again
//    only records itself.
// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/lifecycle.h"
#include "app/lifecycle_exit.h"
#include "bridge/test_support.h"
#include "commands/updater.h"
#include "platform/known_folders.h"
#include "update/settings.h"
#include "update/updater.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brambledock;

constexpr int exit_failed = 1;
constexpr int exit_no_update = 3;

bool record_start(const std::vector<std::string>& arguments) {
    auto folder = platform::local_application_data_folder();
    if (!folder)
        return false;
    const auto records = folder.value() / "BrambleDock-journey";
    std::error_code error;
    std::filesystem::create_directories(records, error);
    std::ofstream out(records / "starts.txt", std::ios::app | std::ios::binary);
    out << JOURNEY_VERSION;
    for (const auto& argument : arguments)
        out << '\t' << argument;
    out << '\n';
    return static_cast<bool>(out.flush());
}

// The variable's value, removed from this process's environment (and so from every program
// it starts).
std::optional<std::string> take_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    std::string text = value;
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    return text;
}

int fail(const std::string& text) {
    std::cerr << "update failed: " << text << std::endl;
    return exit_failed;
}

// An error answer's text (the bridge sends it as a JSON string).
std::string error_text(const bridge::Answer& answer) {
    const auto& body = answer.body.json();
    return body.is_string() ? body.get<std::string>() : body.dump();
}

// One call as the page makes it, answered through the main loop.
bridge::Answer call(bridge::testing::BridgeHarness& page, std::string command, bridge::Json args) {
    auto outcome = page.send(std::move(command), std::move(args));
    if (!page.loop.run_until([&] { return outcome->answer.has_value(); }, std::chrono::minutes(5))) {
        std::cerr << "update failed: no answer within 5 minutes" << std::endl;
        std::_Exit(exit_failed);
    }
    return std::move(*outcome->answer);
}

int run_update(const std::string& store_url, const std::string& pubkey,
               const std::vector<std::string>& arguments) {
    auto context = update::UpdaterContext::for_this_build(arguments);
    if (!context)
        return fail(context.error());
    context->build.version = JOURNEY_VERSION;
    auto settings = update::store_updater_settings(store_url, pubkey, update::LoopbackHttp::Allowed);
    if (!settings)
        return fail(update::updater_settings_error(settings.error()));

    // As in the program: the installation ends the process through the lifecycle from a
    // thread of its own, so the lifecycle and the bridge outlive every thread (never freed).
    static app::Lifecycle lifecycle(arguments);
    auto updater = std::make_shared<const update::Updater>(
        update::Updater::create(std::move(settings).value(), std::move(context).value(),
                                std::make_shared<app::LifecycleExit>(lifecycle)));
    auto* page = new bridge::testing::BridgeHarness();
    page->bridge.register_component(commands::make_updater_component(std::move(updater)));

    const auto offered = call(*page, "plugin:updater|check", bridge::Json::object());
    if (!offered.ok)
        return fail(error_text(offered));
    const auto& metadata = offered.body.json();
    if (metadata.is_null()) {
        std::cerr << "no update" << std::endl;
        return exit_no_update;
    }
    std::cerr << "update " << metadata.at("version").get<std::string>() << " offered" << std::endl;
    // Success ends the process before any answer: only a failure comes back.
    const auto installed = call(*page, "plugin:updater|download_and_install",
                                {{"rid", metadata.at("rid")}, {"onEvent", "__CHANNEL__:1"}});
    return fail(installed.ok ? "the installation answered without ending the program"
                             : error_text(installed));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto store_url = take_variable("BRAMBLEDOCK_JOURNEY_STORE_URL");
    const auto pubkey = take_variable("BRAMBLEDOCK_JOURNEY_PUBKEY");
    if (!record_start(arguments))
        return fail("cannot record the start");
    if (!store_url || !pubkey)
        return 0;
    return run_update(*store_url, *pubkey, arguments);
}
