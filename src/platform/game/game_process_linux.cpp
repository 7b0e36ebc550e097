#include "platform/game/game_process.h"
#include "platform/os/session_spawn_linux.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brambledock::platform {

// The game leads a session and a process group of its own, so that a signal reaches what it
// started too (a launcher script's child). The finished leader is seen with WNOWAIT first and
// reaped only under the lock, so a signal never reaches a group whose id was given back.
struct GameProcess::State {
    pid_t pid = 0;
    int descriptor = -1; // pidfd
    std::mutex mutex;
    bool reaped = false;

    ~State() {
        if (descriptor >= 0)
            close(descriptor);
    }

    void signal_group(int number) {
        const std::lock_guard lock(mutex);
        if (!reaped)
            (void)kill(-pid, number);
    }
};

GameProcess::GameProcess(std::unique_ptr<State> state) : m_state(std::move(state)) {
}
GameProcess::~GameProcess() = default;

Result<std::unique_ptr<GameProcess>> GameProcess::start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::filesystem::path& working_directory) {
    auto started = spawn_session_leader(program, args, working_directory);
    if (!started)
        return Error{started.error()};
    auto state = std::make_unique<State>();
    state->pid = *started;
    state->descriptor = static_cast<int>(syscall(SYS_pidfd_open, state->pid, 0));
    return std::unique_ptr<GameProcess>(new GameProcess(std::move(state)));
}

bool GameProcess::wait_for_end(std::chrono::milliseconds timeout) {
    if (m_state->reaped)
        return true;
    // A process descriptor becomes readable when the process ends; without one (older
    // kernels), look again every tenth of a second.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        const int seen = waitid(P_PID, static_cast<id_t>(m_state->pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((seen == 0 && info.si_pid != 0) || (seen != 0 && errno == ECHILD)) {
            const std::lock_guard lock(m_state->mutex);
            int status = 0;
            while (waitpid(m_state->pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_state->reaped = true;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (m_state->descriptor >= 0) {
            pollfd watched{m_state->descriptor, POLLIN, 0};
            (void)poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(100)));
        }
    }
}

void GameProcess::ask_to_end() {
    m_state->signal_group(SIGTERM);
}

void GameProcess::end_now() {
    m_state->signal_group(SIGKILL);
}

} // namespace brambledock::platform
