// The `process` component: restart (granted to the interface) and exit (registered, but
// the permission set refuses it).
#pragma once

#include "bridge/component.h"
#include "commands/program_ending.h"

namespace brambledock::commands {

// Neither command answers: the program ends instead.
bridge::Component make_process_component(ProgramEnding ending);

} // namespace brambledock::commands
