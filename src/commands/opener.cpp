/*
 * Checks what the page asks to open and passes it to the desktop handlers in DesktopOpener. URLs
 * must be inside the permission set's scope and paths must be absolute; a failed check throws
 * CommandError before a handler is called. A handler's own failure is turned into the same
 * exception by check, so the page gets its text as the error. Success answers null.
 */
#include "commands/opener.h"

namespace brambledock::commands {

using bridge::Arguments;
using bridge::CommandError;
using bridge::Component;
using bridge::Invocation;
using bridge::Payload;
using bridge::PermissionSet;
using bridge::RunOn;

namespace {

// Only the error matters here: a successful result carries nothing for the page.
void check(const Result<Ok>& outcome) {
    if (!outcome)
        throw CommandError(outcome.error());
}

// key serves only to name the argument in the error message; text is the path as the page sent it.
std::filesystem::path absolute_path(const Arguments& args, std::string_view key, const std::string& text) {
    std::filesystem::path path(text);
    if (!path.is_absolute())
        throw CommandError(args.error_prefix(key) + "path must be absolute: " + text);
    return path;
}

} // namespace

Component make_opener_component(const PermissionSet& scope, DesktopOpener opener) {
    Component component("opener");
    component.add("open_url", RunOn::MainThread,
                  [scope, open = opener.open_uri](Invocation& call) -> Payload {
                      const auto url = call.args().get<std::string>("url");
                      if (!scope.url_allowed(url))
                          throw CommandError("Not allowed to open url " + url);
                      check(open(url));
                      return nullptr;
                  });
    component.add("open_path", RunOn::MainThread, [open = opener.open_path](Invocation& call) -> Payload {
        const auto text = call.args().get<std::string>("path");
        check(open(absolute_path(call.args(), "path", text)));
        return nullptr;
    });
    component.add("reveal_item_in_dir", RunOn::MainThread,
                  [reveal = opener.reveal_in_folder](Invocation& call) -> Payload {
                      std::vector<std::filesystem::path> paths;
                      // All paths are converted before reveal is called, so one relative path
                      // among several refuses the whole request and nothing is shown.
                      for (const auto& text : call.args().get<std::vector<std::string>>("paths"))
                          paths.push_back(absolute_path(call.args(), "paths", text));
                      if (paths.empty())
                          throw CommandError(call.args().error_prefix("paths") + "no path given");
                      check(reveal(paths));
                      return nullptr;
                  });
    return component;
}

} // namespace brambledock::commands
