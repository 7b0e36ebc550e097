/*
 * Turns a build's facts into fixed answers: app_info_of collects them from BuildInfo, and
 * make_app_component stores one JSON value per command, so a call computes nothing and ignores its
 * arguments.
 */
#include "commands/app_info.h"

namespace brambledock::commands {

using bridge::Component;
using bridge::Invocation;
using bridge::Json;
using bridge::Payload;
using bridge::RunOn;

Component make_app_component(AppInfo info) {
    Component component("app");
    // The helper borrows the component only while this function runs; the handler it adds owns its
    // value and so outlives the helper.
    const auto constant = [&component](std::string command, Json value) {
        component.add(std::move(command), RunOn::MainThread,
                      [value = std::move(value)](Invocation&) -> Payload { return value; });
    };
    constant("version", info.version);
    constant("name", info.name);
    constant("identifier", info.identifier);
    constant("bundle_type", info.bundle_type);
    constant("supports_multiple_windows", true);
    constant("shell_version", info.version);
    return component;
}

AppInfo app_info_of(const BuildInfo& build) {
    return AppInfo{
        .name = build.product_name,
        .version = build.version,
        .identifier = build.identifier,
        .bundle_type = build.bundle_type(),
    };
}

} // namespace brambledock::commands
