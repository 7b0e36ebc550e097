#include "commands/process.h"

#include <cstdint>

namespace brambledock::commands {

using bridge::Component;
using bridge::Invocation;
using bridge::Lifecycle;
using bridge::Responder;

Component make_process_component(Lifecycle& lifecycle) {
    Component component("process");
    component.add_deferred("restart", [&lifecycle](Invocation&, Responder& answer) {
        answer.never_answer();
        lifecycle.request_restart();
    });
    component.add_deferred("exit", [&lifecycle](Invocation& call, Responder& answer) {
        const auto code = call.args().get<std::int32_t>("code");
        answer.never_answer();
        lifecycle.request_exit(code);
    });
    return component;
}

} // namespace brambledock::commands
