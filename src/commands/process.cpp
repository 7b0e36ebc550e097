/*
 * Forwards restart and exit to the callbacks in ProgramEnding, giving up the answer first because
 * the program is about to end.
 */
#include "commands/process.h"

#include <cstdint>

namespace brambledock::commands {

using bridge::Component;
using bridge::Invocation;
using bridge::Responder;

Component make_process_component(ProgramEnding ending) {
    Component component("process");
    component.add_deferred("restart", [restart = ending.request_restart](Invocation&, Responder& answer) {
        answer.never_answer();
        restart();
    });
    component.add_deferred("exit", [exit = ending.request_exit](Invocation& call, Responder& answer) {
        // Read before never_answer, so a missing or mistyped code throws while the call can still
        // be answered.
        const auto code = call.args().get<std::int32_t>("code");
        answer.never_answer();
        exit(code);
    });
    return component;
}

} // namespace brambledock::commands
