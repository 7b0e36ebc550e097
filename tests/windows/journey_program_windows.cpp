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
//    once the user accepts an offer: the host's updater checks the store, downloads and
//    verifies the release, starts its installer through the shell with the update arguments
//    and ends the process with exit code 0 through the lifecycle. A failure is written to
//    the error output and ends it with exit code 1 (the program would keep running); no
//    update on offer ends it with exit code 3. The two variables are taken out of the
//    environment first, so that the program the installer starts again only records itself.
// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "bridge/lifecycle.h"
#include "commands/updater.h"
#include "platform/known_folders.h"
#include "update/settings.h"
#include "update/updater.h"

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

int run_update(const std::string& store_url, const std::string& pubkey,
               const std::vector<std::string>& arguments) {
    auto context = update::UpdaterContext::for_this_build(arguments);
    if (!context)
        return fail(context.error());
    context->build.version = JOURNEY_VERSION;
    auto settings = update::store_updater_settings(store_url, pubkey, update::LoopbackHttp::Allowed);
    if (!settings)
        return fail(update::updater_settings_error(settings.error()));

    // As in the program: the installation ends the process through the lifecycle, which
    // outlives every thread (this function never returns once the installer has started).
    static bridge::Lifecycle lifecycle(arguments);
    const auto updater = update::Updater::create(std::move(settings).value(), std::move(context).value(),
                                                 std::make_shared<commands::LifecycleExit>(lifecycle));
    auto offered = updater.check({});
    if (!offered)
        return fail(offered.error());
    if (!offered.value()) {
        std::cerr << "no update" << std::endl;
        return exit_no_update;
    }
    std::cerr << "update " << offered.value()->version << " from " << offered.value()->download_url
              << std::endl;
    const auto installed =
        updater.download_and_install(*offered.value(), {}, [](const update::DownloadEvent&) {});
    // Success ends the process inside the call: only a failure comes back.
    return fail(installed ? "the installation returned without ending the program" : installed.error());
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
