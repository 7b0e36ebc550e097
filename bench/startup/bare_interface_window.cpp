// The reference of the start-up benchmark: our platform layer's window showing the very same
// packed interface on the same scheme, and nothing of the program around it (no command
// bridge, no updater, no page scripts but the store's address, without which the interface
// could not reach the bench's store). What brambledock costs beyond it is the program's own.
// Prints the page's marks ("first-paint", "catalogue-shown") on stdout like brambledock's
// test build does, so both are measured the same way.
//
//     bare-interface-window DATA_DIR STORE_URL
#include "app/app_config.h"
#include "assets/asset_server.h"
#include "assets/interface_files.h"
#include "assets/origin.h"
#include "platform/ui/web_view.h"

#include <cstdio>
#include <iostream>

using namespace brambledock;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bare-interface-window DATA_DIR STORE_URL\n";
        return 2;
    }
    // The same web context settings as the program's.
    auto shell = platform::Shell::create({
        .data_directory = argv[1],
        .autoplay_without_gesture = true,
        .single_page = true,
        .application_name = "bare",
    });
    if (!shell) {
        std::cerr << "bare-interface-window: " << shell.error() << '\n';
        return 101;
    }
    auto& s = **shell;
    s.register_scheme(std::string(assets::interface_scheme), [table = assets::interface_files()](
                                                                 platform::SchemeRequest request,
                                                                 platform::SchemeResponder responder) {
        auto answer = assets::serve_asset(table, request.uri);
        responder.respond({answer.status, std::move(answer.headers), std::move(answer.body)});
    });
    const std::vector<std::string> pages = {std::string(assets::interface_url_pattern)};
    const auto fail = [](const std::string& why) {
        std::cerr << "bare-interface-window: " << why << '\n';
        return 101;
    };
    if (auto added = s.add_user_script({app::store_bootstrap_script(argv[2]), pages}); !added)
        return fail(added.error());
    if (auto reported = s.report_paint_marks(
            pages, [](const std::string& mark) { std::puts(mark.c_str()), std::fflush(stdout); });
        !reported)
        return fail(reported.error());
    s.on_ready([&] {
        const app::MainWindowConfig config;
        const platform::WindowOptions window{
            .title = "bare",
            .width = config.width,
            .height = config.height,
            .background = platform::Colour{config.background[0], config.background[1], config.background[2]},
        };
        if (auto opened = s.open_main_window(window, std::string(assets::interface_entry_uri)); !opened) {
            std::cerr << "bare-interface-window: " << opened.error() << '\n';
            s.quit(101);
        }
    });
    return s.run();
}
