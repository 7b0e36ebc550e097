/*
 * Checks the order and outcome of the lifecycle's endings against a fake system instead of the
 * real one. FakeSystem logs spawns and exits as text in one events list, and the restart test adds
 * its own clean-up and loop-quit entries, so a single comparison shows both what happened and in
 * which order. The fake exit throws ProcessEnded, because a real exit would end the test program
 * and a plain return would let the lifecycle run on past its end.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

namespace brambledock::app {
namespace {

struct ProcessEnded {
    int code;
};

// Records what the lifecycle does to the system; "ending the process" throws.
struct FakeSystem {
    std::vector<std::string> events;
    bool executable_known = true;
    bool spawn_works = true;

    // The callbacks hold this, so the FakeSystem must stay in place and outlive the Lifecycle that
    // gets them. They read the flags at each call, so a test can change a flag between two calls.
    Lifecycle::System system() {
        return Lifecycle::System{
            .executable_path = [this]() -> Result<std::filesystem::path> {
                if (!executable_known)
                    return Error{"no /proc"};
                return std::filesystem::path("/opt/brambledock/brambledock");
            },
            .spawn_detached = [this](const std::filesystem::path& program,
                                     const std::vector<std::string>& args) -> Result<Ok> {
                // Brackets show where each argument begins and ends: "--a b" and "" are logged as
                // [--a b] [], so a split or dropped argument would change the text.
                std::string event = "spawn " + program.string();
                for (const auto& arg : args)
                    event += " [" + arg + "]";
                // Logged before the flag is looked at, so a failed start leaves its attempt in the
                // list too.
                events.push_back(event);
                if (!spawn_works)
                    return Error{"cannot start"};
                return Ok{};
            },
            .exit_process =
                [this](int code) {
                    events.push_back("exit " + std::to_string(code));
                    throw ProcessEnded{code};
                },
        };
    }
};

TEST(Lifecycle, RestartRunsTheCleanUpOnceThenStartsTheSameProgramWithTheSameArguments) {
    struct Case {
        bool loop_running;
        bool executable_known;
        bool spawn_works;
        std::vector<std::string> events;
    };
    // An unknown executable path leaves out the spawn and a failed spawn is still logged, but the
    // process ends with 0 in both cases.
    const std::vector<Case> cases = {
        {true,
         true,
         true,
         {"quit 2147483647", "cleanup", "spawn /opt/brambledock/brambledock [--a b] []", "exit 0"}},
        {false,
         true,
         true,
         {"quit 2147483647", "cleanup", "spawn /opt/brambledock/brambledock [--a b] []", "exit 0"}},
        {true, false, true, {"quit 2147483647", "cleanup", "exit 0"}},
        {true,
         true,
         false,
         {"quit 2147483647", "cleanup", "spawn /opt/brambledock/brambledock [--a b] []", "exit 0"}},
    };
    for (const auto& c : cases) {
        FakeSystem fake{{}, c.executable_known, c.spawn_works};
        Lifecycle lifecycle({"--a b", ""}, fake.system());
        lifecycle.add_cleanup([&] { fake.events.push_back("cleanup"); });
        int loop_code = 0;
        lifecycle.set_loop_quitter([&](int code) {
            fake.events.push_back("quit " + std::to_string(code));
            loop_code = code;
            // False means that no loop is there to stop, so request_restart has to end the process
            // itself; after true, the ending is left to finish.
            return c.loop_running;
        });
        try {
            lifecycle.request_restart();
            if (c.loop_running)
                lifecycle.finish(loop_code); // what the application does when its loop ends
            // Reached only if neither call threw.
            ADD_FAILURE() << "the process did not end";
        } catch (const ProcessEnded& ended) {
            EXPECT_EQ(ended.code, 0);
        }
        EXPECT_EQ(fake.events, c.events);
    }
}

TEST(Lifecycle, StartAndExitReportsAFailedStartAfterTheCleanUp) {
    FakeSystem fake;
    fake.spawn_works = false;
    Lifecycle lifecycle({"x"}, fake.system());
    int cleanups = 0;
    lifecycle.add_cleanup([&] { ++cleanups; });
    const auto error = lifecycle.start_and_exit("/tmp/installer", {"/P", "/UPDATE"});
    EXPECT_EQ(error.value, "cannot start");
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(fake.events, std::vector<std::string>{"spawn /tmp/installer [/P] [/UPDATE]"});

    // The same Lifecycle can try again after a failed start, and the second try must not repeat
    // the clean-up.
    fake.spawn_works = true;
    EXPECT_THROW((void)lifecycle.start_and_exit("/tmp/installer", {}), ProcessEnded);
    EXPECT_EQ(cleanups, 1) << "the clean-up runs once per process";
    EXPECT_EQ(fake.events.back(), "exit 0");
}

TEST(Lifecycle, ClosingTheWindowEndsWithTheLoopsCode) {
    FakeSystem fake;
    Lifecycle lifecycle({}, fake.system());
    // No restart was requested, so the list must hold the exit alone, without a spawn.
    EXPECT_THROW(lifecycle.finish(0), ProcessEnded);
    EXPECT_EQ(fake.events, std::vector<std::string>{"exit 0"});
}

} // namespace
} // namespace brambledock::app
