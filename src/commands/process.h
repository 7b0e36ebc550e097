// The `process` component: restart (granted to the interface) and exit (registered, but
// the permission set refuses it).
#pragma once

#include "bridge/component.h"
#include "app/lifecycle.h"

namespace brambledock::commands {

// Neither command answers: the program ends instead. `lifecycle` must outlive the bridge.
bridge::Component make_process_component(bridge::Lifecycle& lifecycle);

} // namespace brambledock::commands
