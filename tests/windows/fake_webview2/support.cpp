/*
 * Gives the fake web view its plumbing: a trace file of tab-separated lines, UTF-8 and UTF-16
 * conversion, a task queue behind a message-only window, and stub functions for vtable slots.
 * Tasks given to later() wait in a locked queue, and each posted message takes one off the front;
 * after() keeps its tasks by timer id and runs them on WM_TIMER. Both kinds run on the thread that
 * created the window and pumps its messages. start_dispatch() must come before either, because
 * without a window the messages reach no procedure.
 */
#include "fake_webview2.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace fake_webview2 {

namespace {

std::mutex g_trace_mutex;

// Line breaks and tabs delimit the trace, so inside a field they become two visible characters and
// carriage returns are dropped: a, CR, LF, b is written as a\nb.
std::string escaped(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c != '\r')
            out += c;
    }
    return out;
}

constexpr UINT run_message = WM_APP + 7;
constexpr wchar_t dispatch_class[] = L"FakeWebView2Dispatch";
HWND g_dispatch = nullptr;
std::mutex g_tasks_mutex;
std::deque<std::function<void()>> g_tasks;
// Has no lock, unlike g_tasks, so after() belongs on the window's own thread, which SetTimer
// requires as well.
std::map<UINT_PTR, std::function<void()>> g_timers;
UINT_PTR g_next_timer = 1;

LRESULT CALLBACK dispatch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_message) {
        std::function<void()> task;
        {
            // The lock ends before the task runs; a task that calls later() would otherwise block
            // on the mutex its own thread holds.
            std::lock_guard lock(g_tasks_mutex);
            if (g_tasks.empty())
                return 0;
            task = std::move(g_tasks.front());
            g_tasks.pop_front();
        }
        task();
        return 0;
    }
    if (message == WM_TIMER) {
        // Windows timers repeat, so the timer is killed before its task, which may itself pump
        // messages.
        KillTimer(window, wparam);
        auto found = g_timers.find(wparam);
        if (found != g_timers.end()) {
            auto task = std::move(found->second);
            g_timers.erase(found);
            task();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// One function per vtable slot, so the trace names the slot the program called.
template <std::size_t Slot> HRESULT STDMETHODCALLTYPE not_implemented() {
    trace({"not-implemented", "slot " + std::to_string(Slot)});
    return E_NOTIMPL;
}

constexpr std::size_t named_slots = 128;

// Expands to 128 separate instantiations in index order, so entry 5 reports slot 5.
template <std::size_t... Slots>
constexpr std::array<void*, named_slots> slot_functions(std::index_sequence<Slots...>) {
    return {reinterpret_cast<void*>(&not_implemented<Slots>)...};
}

} // namespace

void trace(std::initializer_list<std::string> fields) {
    std::string line;
    for (const auto& field : fields) {
        if (!line.empty())
            line += '\t';
        line += escaped(field);
    }
    trace_line(line);
}

void trace_line(const std::string& text) {
    // Read once, at the first trace; a later change of the variable has no effect, and an empty
    // value turns tracing off.
    static const std::string path = environment_variable("BRAMBLEDOCK_FAKE_WEBVIEW2_TRACE");
    if (path.empty())
        return;
    const std::string line = text + "\n";
    std::lock_guard lock(g_trace_mutex);
    if (FILE* file = _wfopen(widen(path).c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

std::string narrow(LPCWSTR text) {
    if (!text || !*text)
        return {};
    // A length of -1 makes the size count the terminator, which resize() then removes: one
    // two-byte character gives size 3 and a string of 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// The caller frees the result with CoTaskMemFree; it is null when the allocation fails.
LPWSTR co_text(const std::string& text) {
    const std::wstring wide = widen(text);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (out)
        std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return out;
}

std::string environment_variable(const char* name) {
    const std::wstring wide = widen(name);
    // This size includes the terminator, the second call's result does not: four characters give
    // 5, then 4.
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), size));
    return narrow(value.c_str());
}

void start_dispatch() {
    if (g_dispatch)
        return;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = dispatch_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = dispatch_class;
    RegisterClassExW(&type);
    g_dispatch = CreateWindowExW(0, dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                                 nullptr);
}

void later(std::function<void()> task) {
    {
        std::lock_guard lock(g_tasks_mutex);
        // Queued before the message is posted, so the message finds its task.
        g_tasks.push_back(std::move(task));
    }
    PostMessageW(g_dispatch, run_message, 0, 0);
}

void after(unsigned milliseconds, std::function<void()> task) {
    const UINT_PTR id = g_next_timer++;
    g_timers[id] = std::move(task);
    SetTimer(g_dispatch, id, milliseconds, nullptr);
}

// `size` is in bytes. Slots past 127 share the last stub and are traced as slot 127. Real entries
// must be assigned afterwards, or they are overwritten.
void stub_all(void* table, std::size_t size) {
    static const std::array<void*, named_slots> functions =
        slot_functions(std::make_index_sequence<named_slots>());
    auto** slots = static_cast<void**>(table);
    for (std::size_t i = 0; i < size / sizeof(void*); ++i)
        slots[i] = functions[std::min(i, named_slots - 1)];
}

bool answers_for(IUnknown* object, REFIID id, const char* interface_name) {
    if (!object) {
        trace({"refused", interface_name, "null"});
        return false;
    }
    void* asked = nullptr;
    const HRESULT result = object->lpVtbl->QueryInterface(object, id, &asked);
    if (FAILED(result) || !asked) {
        trace({"refused", interface_name, "QueryInterface"});
        return false;
    }
    // Only the answer matters here, so the reference QueryInterface added is given back at once.
    static_cast<IUnknown*>(asked)->lpVtbl->Release(static_cast<IUnknown*>(asked));
    return true;
}

} // namespace fake_webview2
