/*
 * Turns two environment variables into optional time limits, reading the stall limit before the
 * stop grace and handing back the first error, so a bad pair reports just one variable.
 */
#include "app/test_limits.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace brambledock::app {
namespace {

Result<std::optional<std::chrono::milliseconds>> seconds_variable(const EnvironmentLookup& environment,
                                                                  std::string_view name, double most) {
    const auto text = environment(name);
    if (!text || text->empty())
        return std::optional<std::chrono::milliseconds>();
    char* end = nullptr;
    const double seconds = std::strtod(text->c_str(), &end);
    // Trailing text such as "30s" fails on *end; writing !(seconds > 0) rather than seconds <= 0
    // also turns away NaN, and infinity exceeds most.
    if (end == text->c_str() || *end != '\0' || !(seconds > 0) || seconds > most)
        return Error{std::string(name) + " must be a number of seconds above 0, at most " +
                     std::to_string(static_cast<int>(most)) + ": " + *text};
    // Counted in whole milliseconds: 1.5 gives 1500, while 0.0004 would truncate to 0 and is
    // raised to 1.
    return std::optional(
        std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(seconds * 1000))));
}

} // namespace

Result<TestLimits> read_test_limits(const EnvironmentLookup& environment) {
    auto stall = seconds_variable(environment, "BRAMBLEDOCK_UPDATE_STALL_SECONDS", 86'400);
    if (!stall)
        return Error{stall.error()};
    auto grace = seconds_variable(environment, "BRAMBLEDOCK_STOP_GRACE_SECONDS", 600);
    if (!grace)
        return Error{grace.error()};
    return TestLimits{.stall_limit = *stall, .stop_grace = *grace};
}

} // namespace brambledock::app
