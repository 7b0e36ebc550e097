/*
 * Runs closures handed over from any thread on the main thread, inside its message loop. A
 * producer appends to a mutex-guarded queue and posts a message to a message-only window; the
 * window's procedure, which Windows calls on the thread that created the window, takes the queue
 * and runs it in order. start_main_thread_dispatch() has to be called first, on the thread that
 * will pump messages.
 */
#include "platform/webview2/main_thread_windows.h"

#include "platform/os/windows_text.h"
#include "platform/ui/web_view.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <deque>
#include <functional>
#include <mutex>

namespace brambledock::platform {

namespace {

constexpr UINT posted_message = WM_APP + 1;
constexpr wchar_t dispatcher_class[] = L"BrambleDockDispatcher";

DWORD g_main_thread = 0;
HWND g_dispatcher = nullptr;
std::mutex g_posted_mutex;
std::deque<std::function<void()>> g_posted;

LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != posted_message)
        return DefWindowProcW(window, message, wparam, lparam);
    // The queue is swapped out under the lock and run without it, so a task may itself call
    // post_to_main() without deadlocking. After three quick posts the first message may run all
    // three tasks, and the other two find the queue empty.
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(g_posted_mutex);
        tasks.swap(g_posted);
    }
    for (auto& task : tasks)
        task();
    return 0;
}

} // namespace

Result<Ok> start_main_thread_dispatch() {
    g_main_thread = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW dispatcher{};
    dispatcher.cbSize = sizeof dispatcher;
    dispatcher.lpfnWndProc = dispatcher_procedure;
    dispatcher.hInstance = instance;
    dispatcher.lpszClassName = dispatcher_class;
    RegisterClassExW(&dispatcher);
    if (!g_dispatcher)
        g_dispatcher = CreateWindowExW(0, dispatcher_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       instance, nullptr);
    if (!g_dispatcher)
        return Error{"cannot create the event loop: " + last_error_message()};
    return Ok{};
}

void Shell::post_to_main(std::function<void()> task) {
    {
        std::lock_guard lock(g_posted_mutex);
        g_posted.push_back(std::move(task));
    }
    // A task posted before the window exists stays queued until a later post's message runs it.
    if (g_dispatcher)
        PostMessageW(g_dispatcher, posted_message, 0, 0);
}

bool Shell::on_main_thread() {
    // Until a main thread is recorded (id 0), any thread counts as the main one.
    return g_main_thread == 0 || GetCurrentThreadId() == g_main_thread;
}

} // namespace brambledock::platform
