/*
 * Runs PlaySessions against real shell scripts in a temporary folder, with a clock the tests move
 * by hand. Session figures therefore come out exact, while graces and process ends take real time
 * and are polled with limits. Each script writes its process id to a file, which the tests use to
 * look for its process group in /proc and to kill leftovers. TearDown ends the games before it
 * removes the folder their watchers write to.
 */
#include "play/play_sessions.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace brambledock::play {
namespace {

using namespace std::chrono_literals;

// Whether a process of group `group` still lives (zombies left to an init that does not reap
// them, as in some containers, do not count).
bool group_lives(int group) {
    // A process may vanish between the listing and the read, and many entries in /proc are no
    // processes; both fail to give a line and are skipped. The fields are read after the last ')'
    // because a command name may itself hold spaces or parentheses.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        int parent = 0;
        int process_group = 0;
        if (rest >> state >> parent >> process_group && process_group == group && state != 'Z') {
            return true;
        }
    }
    return false;
}

// Polls up to 200 times at 10 ms, about 2 seconds, then looks once more.
bool group_ends(int group) {
    for (int i = 0; i < 200 && group_lives(group); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return !group_lives(group);
}

class PlaySessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "brambledock-play-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the folder's name can be taken from `pattern` only
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // A negative id signals the whole process group, which reaches a script's `sleep` as well.
        // pid_of stores an id only once it was read, so its 0 for a timeout never gets here, where
        // it would signal the test's own group.
        for (const int pid : m_started) {
            (void)kill(-pid, SIGKILL);
        }
        // Their watchers write the records once more as they see the ends.
        for (const auto& play : m_sessions) {
            for (int i = 0; i < 300 && play->status().dump().find("\"running\"") != std::string::npos; ++i) {
                std::this_thread::sleep_for(10ms);
            }
        }
        std::this_thread::sleep_for(20ms);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // A game: a shell script started in the test's folder; it writes its process id first.
    std::filesystem::path game(const std::string& name, const std::string& body) {
        // The id file has a relative name, so the game must be launched with m_dir as its folder
        // for pid_of to find it.
        const auto path = m_dir / name;
        std::ofstream(path) << "#!/bin/sh\necho $$ > " << name << ".pid\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    int pid_of(const std::string& name) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream file(m_dir / (name + ".pid"));
            int pid = 0;
            // The file can exist before the id is in it; the read then fails and is tried again,
            // for about 2 seconds in all.
            if (file >> pid) {
                m_started.push_back(pid);
                return pid;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    // The 50 ms interval makes watchers save sights several times even in short tests. Keeping the
    // pointer in m_sessions lets TearDown wait for its games.
    std::shared_ptr<PlaySessions> sessions(std::chrono::milliseconds grace = 300ms) {
        auto play = std::make_shared<PlaySessions>(
            PlayOptions{.records = m_dir / "play", .grace = grace, .seen_interval = 50ms, .now = [this] {
                            return m_clock.load();
                        }});
        m_sessions.push_back(play);
        return play;
    }
    static std::string state_of(const PlaySessions& play, std::int64_t id) {
        const auto status = play.status();
        for (const auto& game : status["games"]) {
            if (game["id"] == id) {
                return game["state"];
            }
        }
        // Not the same as "idle": the game has no record at all.
        return "unknown";
    }
    static bool becomes_idle(const PlaySessions& play, std::int64_t id, std::chrono::milliseconds within) {
        // Uses the steady clock, since m_clock moves only when a test moves it.
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (state_of(play, id) == "idle") {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::filesystem::path m_dir;
    std::vector<int> m_started;
    std::vector<std::shared_ptr<PlaySessions>> m_sessions;
    // Atomic because watching threads read it while the test thread advances it.
    std::atomic<std::int64_t> m_clock{1'000'000};
};

TEST_F(PlaySessionsTest, OneCopyRunsUntilStoppedAndItsSessionIsRecorded) {
    auto play = sessions();
    // Events arrive on the test's thread for the start and the stop, and on the watching thread
    // for the end.
    std::mutex mutex;
    std::vector<std::string> events;
    play->set_listener([&](const PlayJson& event) {
        const std::lock_guard lock(mutex);
        events.push_back(event["state"]);
    });
    const auto program = game("plays", "while :; do sleep 1; done");
    ASSERT_TRUE(play->launch(3, program, m_dir));
    const int pid = pid_of("plays");
    ASSERT_GT(pid, 0);
    const auto again = play->launch(3, program, m_dir);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "ce jeu est déjà en cours");
    EXPECT_EQ(state_of(*play, 3), "running");

    // The session opened at 1,000,000 and closes at 1,000,125, which gives both the 125 seconds
    // and the last played time below.
    m_clock += 125;
    ASSERT_TRUE(play->stop(3));
    ASSERT_TRUE(becomes_idle(*play, 3, 2s));
    // The whole group ended, the script's own "sleep" too.
    EXPECT_TRUE(group_ends(pid));
    EXPECT_FALSE(play->stop(3));
    {
        const std::lock_guard lock(mutex);
        // The refused second launch and the failed second stop add no event.
        EXPECT_EQ(events, (std::vector<std::string>{"running", "stopping", "idle"}));
    }
    const auto game = play->status()["games"][0];
    EXPECT_EQ(game["seconds"], 125);
    EXPECT_EQ(game["lastPlayed"], 1'000'125);
    EXPECT_EQ(game["sessions"], 1);

    // Another run of the store reads the same figures back.
    const auto later = sessions();
    EXPECT_EQ(later->status()["games"][0]["seconds"], 125);
}

TEST_F(PlaySessionsTest, AGameThatIgnoresTheRequestIsEndedAfterTheGrace) {
    auto play = sessions(400ms);
    // The script ignores SIGTERM, so the polite request has no effect and only the forced end can
    // finish it.
    ASSERT_TRUE(play->launch(4, game("stubborn", "trap '' TERM\nwhile :; do sleep 1; done"), m_dir));
    ASSERT_GT(pid_of("stubborn"), 0);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(play->stop(4));
    EXPECT_TRUE(play->stop(4)); // a second press while it stops changes nothing
    // Halfway through the 400 ms grace the game must still be there.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(state_of(*play, 4), "stopping");
    ASSERT_TRUE(becomes_idle(*play, 4, 3s));
    // Measured from before the request, so a forced end ahead of the grace would show as less than
    // 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 400ms);
}

TEST_F(PlaySessionsTest, AGameEndingByItselfClosesItsSessionAndAnotherCopyMayStart) {
    auto play = sessions();
    const auto program = game("quick", "sleep 0.2");
    ASSERT_TRUE(play->launch(5, program, m_dir));
    // Moved while the script sleeps its 0.2 real seconds, so the session counts 30 clock seconds.
    m_clock += 30;
    ASSERT_TRUE(becomes_idle(*play, 5, 3s));
    EXPECT_EQ(play->status()["games"][0]["seconds"], 30);
    ASSERT_TRUE(play->launch(5, program, m_dir));
    ASSERT_TRUE(becomes_idle(*play, 5, 3s));
    EXPECT_EQ(play->status()["games"][0]["sessions"], 2);

    const auto missing = play->launch(6, m_dir / "no-such-game", m_dir);
    EXPECT_FALSE(missing);
    EXPECT_EQ(state_of(*play, 6), "unknown"); // a game that never started has no session
}

TEST_F(PlaySessionsTest, AnUpdatesSwitchWaitsForTheGameToEndAndHoldsItsStartMeanwhile) {
    auto play = sessions();
    const auto program = game("updated", "sleep 0.3");
    ASSERT_TRUE(play->launch(11, program, m_dir));
    std::atomic<bool> switched{false};
    // Starts as true so that the later check passes only if the launch inside the switch was
    // really tried and refused.
    std::atomic<bool> launched_during{true};
    std::thread update([&] {
        // The empty stop token can never be asked to stop, so this call can only wait for the
        // game's end.
        EXPECT_TRUE(play->run_when_ended(11, {}, [&] {
            switched = true;
            launched_during = play->launch(11, program, m_dir).ok();
        }));
    });
    // 100 ms into a script that sleeps 300 ms, the switch must still be waiting.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(switched) << "switched while the game ran";
    update.join();
    EXPECT_TRUE(switched);
    EXPECT_FALSE(launched_during) << "started while its folder was being switched";
    // Also gives the next wait a running game to be blocked by.
    ASSERT_TRUE(play->launch(11, program, m_dir)); // held no longer

    // Asked to stop while it waits (a pause): no switch.
    std::stop_source stop;
    std::thread paused([&] { EXPECT_FALSE(play->run_when_ended(11, stop.get_token(), [] { FAIL(); })); });
    // Whether this comes before or during the wait, the game still runs, so the answer is false
    // and the work is not called.
    stop.request_stop();
    paused.join();
    ASSERT_TRUE(becomes_idle(*play, 11, 3s));
}

TEST_F(PlaySessionsTest, QuittingClosesSessionsAndEndsGamesOnlyWhenAsked) {
    auto play = sessions();
    ASSERT_TRUE(play->launch(7, game("kept", "while :; do sleep 1; done"), m_dir));
    ASSERT_TRUE(play->launch(8, game("ended", "while :; do sleep 1; done"), m_dir));
    const int kept = pid_of("kept");
    const int ended = pid_of("ended");
    ASSERT_GT(kept, 0);
    ASSERT_GT(ended, 0);
    m_clock += 40;
    play->quit(OnQuit::KeepGamesRunning);
    EXPECT_TRUE(group_lives(kept));
    EXPECT_TRUE(group_lives(ended));
    // The program exists and id 9 is neither running nor held, so the refusal comes from the quit.
    EXPECT_FALSE(play->launch(9, m_dir / "kept", m_dir));
    // The sessions closed at the quit; what the games do after is not the store's to see.
    m_clock += 1000;
    // Reads the saved files while both games still live. Their sessions were closed at 40 seconds,
    // so the extra 1000 on the clock must not show.
    const auto after = sessions();
    const auto status = after->status();
    for (const auto& entry : status["games"]) {
        EXPECT_EQ(entry["seconds"], 40);
    }

    auto second = sessions();
    ASSERT_TRUE(second->launch(10, game("quits", "while :; do sleep 1; done"), m_dir));
    const int quits = pid_of("quits");
    ASSERT_GT(quits, 0);
    // quit returns once the game has ended or its 300 ms grace has led to a forced end; group_ends
    // then allows the processes time to go.
    second->quit(OnQuit::EndGames);
    EXPECT_TRUE(group_ends(quits));
}

TEST_F(PlaySessionsTest, ASessionLeftOpenByACrashEndsWhereItWasLastSeen) {
    std::filesystem::create_directories(m_dir / "play");
    // The open session runs from 500 to its last sight at 560, adding 60 to the stored 100 and
    // making a second session.
    std::ofstream(m_dir / "play" / "11.json")
        << R"({"total_seconds":100,"sessions":1,"recent":[{"start":0,"end":100}],"open":{"start":500,"seen":560}})";
    std::ofstream(m_dir / "play" / "12.json") << "not json";
    const auto play = sessions();
    const auto games = play->status()["games"];
    ASSERT_EQ(games.size(), 2U);
    // Games are listed in order of id, so 11 comes first and the unreadable 12 follows with empty
    // figures.
    EXPECT_EQ(games[0]["seconds"], 160);
    EXPECT_EQ(games[0]["sessions"], 2);
    EXPECT_EQ(games[0]["lastPlayed"], 560);
    EXPECT_EQ(games[1]["seconds"], 0);
    EXPECT_EQ(games[1]["lastPlayed"], nullptr);
}

} // namespace
} // namespace brambledock::play
