// The store's command line as tests run it: in-process with streams of their own, or
// `serve` as a real process whose first line (the address) and log they read.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brambledock::store::testing {

struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

// run_command_line with `input` on its standard input.
CommandRun run_command(const std::vector<std::string>& arguments, const std::string& input = "");

// `brambledock-store <words>` (serve ...) as its own process; its stderr (the log) goes to
// `log` when given. Stops it with SIGTERM when destroyed, if stop() was not called.
class ServeProcess {
public:
    explicit ServeProcess(std::vector<std::string> words, const std::filesystem::path& log = {});
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // From its "listening on http://127.0.0.1:PORT" line; 0 when it printed none.
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const std::string& first_line() const { return m_first_line; }
    // SIGTERM, then its exit code (-1 when it did not exit by itself).
    int stop();

private:
    pid_t m_pid = 0;
    int m_port = 0;
    std::string m_first_line;
};

} // namespace brambledock::store::testing
