/*
 * Starts a game with CreateProcessW and keeps its process handle and id. The handle serves
 * wait_for_end() and end_now(), while ask_to_end() uses the id to find the game's windows.
 * Destroying the object closes the handle and leaves the game running.
 */
#include "platform/game/game_process.h"
#include "platform/os/command_line.h"
#include "platform/os/windows_text.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace brambledock::platform {

// The process handle stays open for the object's life, so the id it names is never reused
// under a signal meant for the game.
struct GameProcess::State {
    HANDLE process = nullptr;
    DWORD id = 0;
};

GameProcess::GameProcess(std::unique_ptr<State> state) : m_state(std::move(state)) {
}

GameProcess::~GameProcess() {
    if (m_state && m_state->process)
        CloseHandle(m_state->process);
}

Result<std::unique_ptr<GameProcess>> GameProcess::start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::filesystem::path& working_directory) {
    const std::string program_text = narrow(program.native());
    // Must be a writable string, since CreateProcessW may change the command line in place.
    std::wstring command_line = widen(windows_command_line(program_text, args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring directory = working_directory.wstring();
    // The program is named apart from the command line, so no search path is tried. The game
    // inherits no handles but gets the store's environment, and an empty directory means the
    // store's current one.
    if (!CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return Error{"cannot start " + program_text + ": " + last_error_message()};
    // A separate handle that nothing here uses; left open it would leak with each start.
    CloseHandle(process.hThread);
    auto state = std::make_unique<State>();
    state->process = process.hProcess;
    state->id = process.dwProcessId;
    return std::unique_ptr<GameProcess>(new GameProcess(std::move(state)));
}

// A process handle stays signalled once the process has ended, so later calls return true at once.
// A zero timeout only looks.
bool GameProcess::wait_for_end(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(m_state->process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

// The callback captures nothing, as EnumWindows takes a plain function pointer, so the id travels
// in the LPARAM. Returning TRUE goes on to the next top-level window, so a game with two gets two
// messages. Posting does not wait for an answer: the game may still ask its player or refuse.
void GameProcess::ask_to_end() {
    EnumWindows(
        [](HWND window, LPARAM wanted) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == static_cast<DWORD>(wanted))
                PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        static_cast<LPARAM>(m_state->id));
}

// The game's exit code becomes 1. The call may return before the process is gone; wait_for_end()
// tells when it is.
void GameProcess::end_now() {
    (void)TerminateProcess(m_state->process, 1);
}

} // namespace brambledock::platform
