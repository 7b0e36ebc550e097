#include "platform/os/command_line.h"
#include "platform/os/process.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <array>

namespace brambledock::platform {
namespace {

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : value(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (value && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
        value = nullptr;
    }
};

std::string cannot_start(const std::string& program) {
    return "cannot start " + program + ": " + last_error_message();
}

// A path as our UTF-8 text. path::string() would go through the C runtime's narrow
// encoding, which mangles (or cannot hold) a folder name such as a user's beyond ASCII.
std::string utf8(const std::filesystem::path& path) {
    return narrow(path.native());
}

} // namespace

Result<std::filesystem::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return Error{"cannot determine the executable's path: " + last_error_message()};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<Ok> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_directory) {
    // The program is named apart from the command line, so the system never searches for it
    // or reads a path with blanks as a shorter one; the command line is only what the new
    // program reads back as its arguments.
    std::wstring command_line = widen(windows_command_line(utf8(program), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring directory = working_directory.wstring();
    if (!CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return Error{cannot_start(utf8(program))};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return Ok{};
}

Result<ProcessOutcome> run_to_end(const std::vector<std::string>& command) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end;
    if (!CreatePipe(&read_end.value, &write_end.value, &inheritable, 0))
        return Error{cannot_start(command.front())};
    // Only the child's end of the pipe is inherited.
    SetHandleInformation(read_end.value, HANDLE_FLAG_INHERIT, 0);
    Handle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.value;
    startup.hStdOutput = write_end.value;
    startup.hStdError = write_end.value;
    PROCESS_INFORMATION process{};
    std::wstring command_line =
        widen(windows_command_line(command.front(), {command.begin() + 1, command.end()}));
    const std::wstring program = widen(command.front());
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process))
        return Error{cannot_start(command.front())};
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    write_end.reset();

    ProcessOutcome outcome;
    std::array<char, 4096> buffer{};
    DWORD count = 0;
    while (ReadFile(read_end.value, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
           count > 0)
        outcome.output.append(buffer.data(), count);
    WaitForSingleObject(child.value, INFINITE);
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(child.value, &exit_code))
        return Error{"cannot wait for " + command.front() + ": " + last_error_message()};
    outcome.exit_code = static_cast<int>(exit_code);
    return outcome;
}

// An elevated token (an administrator's, under user account control) is the nearest thing
// to root: what root may do on Linux, it may do here.
bool running_as_root() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

// Windows has no execute bit: a program is a regular file whose type the system can start.
bool is_executable(const std::filesystem::path& program) {
    DWORD type = 0;
    return GetBinaryTypeW(program.wstring().c_str(), &type) != 0;
}

void return_free_memory() {
    (void)HeapCompact(GetProcessHeap(), 0);
}

} // namespace brambledock::platform
