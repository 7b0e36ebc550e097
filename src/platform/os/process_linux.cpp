#include "platform/os/process.h"
#include "platform/os/session_spawn_linux.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace brambledock::platform {

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error{"cannot determine the executable's path: " + error.message()};
    return path;
}

Result<pid_t> spawn_session_leader(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& working_directory) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0)
        return Error{"cannot start " + program.string() + ": " + std::strerror(status)};
    return pid;
}

Result<Ok> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_directory) {
    // A new session, so the child does not share our process group's fate.
    if (auto started = spawn_session_leader(program, args, working_directory); !started)
        return Error{started.error()};
    return Ok{};
}

Result<ProcessOutcome> run_to_end(const std::vector<std::string>& command) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return Error{std::string("cannot start " + command.front() + ": ") + std::strerror(errno)};
    std::vector<std::string> storage = command;
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return Error{"cannot start " + command.front() + ": " + std::strerror(spawned)};
    }

    ProcessOutcome outcome;
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto count = read(pipe_ends[0], buffer.data(), buffer.size());
        if (count > 0)
            outcome.output.append(buffer.data(), static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{std::string("cannot wait for " + command.front() + ": ") + std::strerror(errno)};
    }
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

bool running_as_root() {
    return geteuid() == 0;
}

bool is_executable(const std::filesystem::path& program) {
    return access(program.c_str(), X_OK) == 0;
}

void return_free_memory() {
    (void)malloc_trim(0);
}

} // namespace brambledock::platform
