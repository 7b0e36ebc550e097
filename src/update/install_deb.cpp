/*
 * Installs a release that is a Debian package: checks its first bytes, copies it under a ".deb"
 * name while recomputing its digest, runs the package tool on the copy, and relaunches or exits
 * once the tool reports success. Each step returns early with an error, so the tool does not run
 * on a file that failed a check. The tool is reached through PackageSystem, which lets a caller
 * supply another setup or runner; this_package_system fills in the real ones.
 */
#include "update/install_deb.h"

#include "platform/files.h"
#include "update/file_kind.h"
#include "update/install_linux.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brambledock::update {
namespace {

// A file shorter than the magic is no read error: the span covers only the bytes that arrived, so
// the answer is false.
Result<bool> starts_like_a_debian_package(const std::filesystem::path& file) {
    std::array<std::byte, debian_package_magic_size> first{};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Error{"cannot read the update file " + file.string()};
    in.read(reinterpret_cast<char*>(first.data()), first.size());
    return is_debian_package(std::span(first.data(), static_cast<std::size_t>(in.gcount())));
}

// The verified bytes under the name the package tool wants, or an error when the file no
// longer has the digest that verification found.
Result<std::filesystem::path> verified_copy(const PendingUpdate& update, const ReleaseFile& release,
                                            const VerifiedRelease& verified) {
    const auto package = release.directory() / (update.product_name + "-" + update.version + ".deb");
    using std::filesystem::perms;
    // Readable by root, who installs it; the directory around it stays private to this user.
    auto file = platform::NewFile::create(package, perms::owner_read | perms::owner_write |
                                                       perms::group_read | perms::others_read);
    if (!file)
        return Error{"cannot write the update package: " + file.error()};
    // Hashing and writing share one pass, so the digest compared below belongs to the very bytes
    // written to the copy, not to an earlier reading of the file.
    auto copied =
        digest_file(release.file(), [&](std::span<const std::byte> piece) { return file->write(piece); });
    if (!copied)
        return Error{copied.error()};
    if (copied->size != verified.size || copied->digest != verified.digest)
        return Error{"the update file changed after it was verified"};
    if (auto closed = file->sync_and_close(); !closed)
        return Error{"cannot write the update package: " + closed.error()};
    return package;
}

// Runs the command to its end and collects stdout and stderr in one text. The command must not be
// empty, as its first element is the program's path.
Result<PackageToolOutcome> run_to_end(const std::vector<std::string>& command) {
    int pipe_ends[2];
    // Close-on-exec keeps the raw pipe ends out of the started program; the copies made by dup2
    // for its stdout and stderr do not carry the flag and stay open.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return Error{std::string("cannot start the package tool: ") + std::strerror(errno)};
    // posix_spawn takes pointers to non-const text, so argv points into this copy, which must stay
    // unchanged until the call is over.
    std::vector<std::string> storage = command;
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that asks a question on stdin meets end of file at once instead of waiting for an
    // answer.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read loop below would never see end of file.
    close(pipe_ends[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        close(pipe_ends[0]);
        return Error{"cannot start " + command.front() + ": " + std::strerror(spawned)};
    }

    PackageToolOutcome outcome;
    std::array<char, 4096> buffer{};
    // The pipe is drained before waiting: a tool blocked on a full pipe would not exit, and
    // waitpid would wait forever.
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
            return Error{std::string("cannot wait for the package tool: ") + std::strerror(errno)};
    }
    // A tool ended by a signal gets 128 plus the signal's number, as in a shell: signal 9 gives
    // 137, which is not 0 and so counts as failure.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

} // namespace

PackageSystem this_package_system() {
    return PackageSystem{
        .setup = {.as_root = geteuid() == 0, .apt_get_available = access("/usr/bin/apt-get", X_OK) == 0},
        .run = run_to_end,
    };
}

Result<Ok> install_deb_release(const PendingUpdate& update, const ReleaseFile& release,
                               const VerifiedRelease& verified, const std::filesystem::path& executable,
                               HostExit& host, const PackageSystem& system) {
    auto is_package = starts_like_a_debian_package(release.file());
    if (!is_package)
        return Error{is_package.error()};
    if (!is_package.value())
        return Error{std::string(invalid_format_text)};
    auto package = verified_copy(update, release, verified);
    if (!package)
        return Error{package.error()};

    // The same command goes to the runner and to the failure text, which needs its first element
    // to interpret the exit code.
    const auto command = deb_install_command(package.value(), system.setup);
    auto outcome = system.run(command);
    if (!outcome)
        return Error{outcome.error()};
    if (outcome->exit_code != 0)
        return Error{package_tool_failure_text(command, outcome->exit_code, outcome->output)};

    return relaunch_or_exit(update, executable, host);
}

} // namespace brambledock::update
