/*
 * Runs the store's commands for tests in two ways: inside the test process on string streams, or
 * as a child process started with posix_spawn. The child's standard output is a pipe, and the
 * constructor blocks on it until one line has arrived or the child has ended. The port is taken
 * from that line. Stopping sends the signal, then waits for the child so that its exit code can be
 * returned.
 */
#include "server/tests/program_runs.h"

#include "server/cli/cli.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brambledock::store::testing {

CommandRun run_command(const std::vector<std::string>& arguments, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_command_line(arguments, in, out, err);
    return {code, out.str(), err.str()};
}

ServeProcess::ServeProcess(std::vector<std::string> words, const std::filesystem::path& log) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    static char binary[] = BRAMBLEDOCK_STORE_BINARY;
    std::vector<char*> argv{binary};
    // argv points into `words`, which the constructor holds by value, so the strings outlive the
    // spawn.
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        m_pid = 0;
        throw std::runtime_error("cannot start the store's program");
    }
    // The parent's write end is already closed, so a child that ends without a newline gives end
    // of file here instead of a read that never returns.
    char c = 0;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
        m_first_line += c;
    }
    ::close(pipe_ends[0]);
    constexpr std::string_view announce = "listening on http://127.0.0.1:";
    if (m_first_line.starts_with(announce)) {
        m_port = std::stoi(m_first_line.substr(announce.size()));
    }
}

ServeProcess::~ServeProcess() {
    stop();
}

int ServeProcess::stop() {
    if (m_pid <= 0) {
        return -1;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const bool waited = ::waitpid(m_pid, &status, 0) == m_pid;
    // Clearing the pid makes a second call, or the destructor after stop(), return -1 without
    // signalling a number the system may have reused.
    m_pid = 0;
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace brambledock::store::testing
