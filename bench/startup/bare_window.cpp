// The empty-page window of the start-up benchmark, shown for information: our platform
// layer's window with a web view that loads an empty page from a custom scheme, and nothing
// else (no packed interface, no page scripts of the program). Prints "first-paint" on stdout
// like brambledock's test build does, so both are measured the same way.
//
//     bare-window DATA_DIR
#include "platform/ui/web_view.h"

#include <cstdio>
#include <iostream>

using namespace brambledock::platform;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bare-window DATA_DIR\n";
        return 2;
    }
    auto shell = Shell::create({.data_directory = argv[1]});
    if (!shell) {
        std::cerr << "bare-window: " << shell.error() << '\n';
        return 101;
    }
    auto& s = **shell;
    s.register_scheme("bench", [](SchemeRequest, SchemeResponder responder) {
        responder.respond(
            {200, {{"Content-Type", "text/html"}}, "<!doctype html><html><head></head><body></body></html>"});
    });
    if (auto reported = s.report_paint_marks(
            {"bench://localhost/*"},
            [](const std::string& mark) { std::puts(mark.c_str()), std::fflush(stdout); });
        !reported) {
        std::cerr << "bare-window: " << reported.error() << '\n';
        return 101;
    }
    s.on_ready([&] {
        if (auto opened =
                s.open_main_window({.title = "bare", .width = 1250, .height = 700}, "bench://localhost/");
            !opened) {
            std::cerr << "bare-window: " << opened.error() << '\n';
            s.quit(101);
        }
    });
    return s.run();
}
