/*
 * Builds the component of commands called by plain names: greet runs on the main thread, and the
 * two test commands, added only on request, run on worker threads. greet wraps greeting, which can
 * also be called without a bridge.
 */
#include "commands/program_commands.h"

#include "bridge/page_scripts.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace brambledock::commands {

using bridge::Component;
using bridge::inline_json_limit;
using bridge::Invocation;
using bridge::Json;
using bridge::Payload;
using bridge::RunOn;

std::string greeting(std::string_view name) {
    std::string text = "Hello, ";
    text += name;
    text += "! You've been greeted from C++!";
    return text;
}

Component make_program_commands(TestCommands tests) {
    // The empty component name goes with commands that are called without a "plugin:" prefix.
    Component commands("");
    commands.add("greet", RunOn::MainThread,
                 [](Invocation& call) -> Payload { return greeting(call.args().get<std::string>("name")); });
    if (tests == TestCommands::Include) {
        commands.add("test_stream", RunOn::WorkerPool, [](Invocation& call) -> Payload {
            const auto channel = call.channel("onEvent");
            const auto count = call.args().get<std::uint32_t>("count");
            // An absent largeEvery becomes 0, which means no padding and must be tested before the
            // modulo below.
            const auto large_every = call.args().get_optional<std::uint32_t>("largeEvery").value_or(0);
            // The padding alone is as long as the inline limit, so the JSON around it takes the
            // message past it.
            const std::string padding(inline_json_limit, '.');
            for (std::uint32_t i = 0; i < count; ++i) {
                Json message{{"n", i}};
                // Counting starts at 0, so the first message is padded: with count 5 and
                // largeEvery 2, messages 0, 2 and 4 are.
                if (large_every != 0 && i % large_every == 0)
                    message["pad"] = padding;
                channel.send(std::move(message));
            }
            return count;
        });
        commands.add("test_block", RunOn::WorkerPool, [](Invocation& call) -> Payload {
            std::this_thread::sleep_for(std::chrono::milliseconds(call.args().get<std::uint32_t>("ms")));
            return nullptr;
        });
    }
    return commands;
}

} // namespace brambledock::commands
