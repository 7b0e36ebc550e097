#include "platform/os/thread.h"
#include "platform/os/windows_text.h"

#include <windows.h>

namespace brambledock::platform {
namespace {

struct Start {
    std::string name;
    std::function<void()> work;
};

DWORD WINAPI thread_main(void* data) {
    auto* start = static_cast<Start*>(data);
    name_current_thread(start->name);
    start->work();
    return 0;
}

// SetThreadDescription exists from Windows 10 1607 on; looked up so that older systems
// simply keep unnamed threads.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction find_set_thread_description() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return nullptr;
    return reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
}

} // namespace

Result<Ok> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                  std::function<void()> work) {
    Start start{name, std::move(work)};
    // The size is the stack's reservation (what the thread may grow to), as the executable's
    // own 1 MiB default is for the main thread; pages are committed as they are touched.
    HANDLE thread =
        CreateThread(nullptr, stack_bytes, thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return Error{last_error_message()};
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return Ok{};
}

void name_current_thread(const std::string& name) {
    static const SetThreadDescriptionFunction set_description = find_set_thread_description();
    if (set_description)
        set_description(GetCurrentThread(), widen(name.substr(0, 15)).c_str());
}

} // namespace brambledock::platform
