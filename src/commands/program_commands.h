// The program's own commands, called by plain names: `greet`, and in test builds a
// command that streams channel messages for the end-to-end tests.
#pragma once

#include "bridge/component.h"

namespace brambledock::commands {

enum class TestCommands { Exclude, Include };

// "Hello, <name>! You've been greeted from C++!"
std::string greeting(std::string_view name);

// test_stream (TestCommands::Include only): {onEvent, count, largeEvery?} sends `count`
// messages {"n": i} on the channel from a worker thread, every `largeEvery`-th padded
// past the inline limit so it travels through the channel's fetch; answers `count`.
// test_block (TestCommands::Include only): {ms} keeps a worker thread busy that long, as
// a download without a time limit would; answers null.
bridge::Component make_program_commands(TestCommands tests);

} // namespace brambledock::commands
