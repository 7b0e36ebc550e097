// The time limits a test build takes from the environment, so that a journey need not wait
// half a minute for a stall or a game that does not listen. Read once, at start-up, by one
// rule: unset or empty leaves the program's own limit, anything but a number of seconds in
// range stops the start-up with a message naming the variable.
#pragma once

#include "app/data_folder.h"
#include "common/result.h"

#include <chrono>
#include <optional>

namespace brambledock::app {

struct TestLimits {
    // BRAMBLEDOCK_UPDATE_STALL_SECONDS (at most 86400): a check or download of an update or a
    // game that receives nothing for this long fails.
    std::optional<std::chrono::milliseconds> stall_limit;
    // BRAMBLEDOCK_STOP_GRACE_SECONDS (at most 600): how long a game asked to stop has before it
    // is ended.
    std::optional<std::chrono::milliseconds> stop_grace;
};

Result<TestLimits> read_test_limits(const EnvironmentLookup& environment);

} // namespace brambledock::app
