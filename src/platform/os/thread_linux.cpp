#include "platform/os/thread.h"

#include <cstring>
#include <pthread.h>

namespace brambledock::platform {
namespace {

struct Start {
    std::string name;
    std::function<void()> work;
};

void* thread_main(void* data) {
    auto* start = static_cast<Start*>(data);
    name_current_thread(start->name);
    start->work();
    return nullptr;
}

} // namespace

Result<Ok> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                  std::function<void()> work) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes))
        return Error{std::string(std::strerror(error))};
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    Start start{name, std::move(work)};
    pthread_t thread{};
    if (!error)
        error = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (error)
        return Error{std::string(std::strerror(error))};
    pthread_join(thread, nullptr);
    return Ok{};
}

void name_current_thread(const std::string& name) {
    // The kernel keeps 15 characters and a terminating zero.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace brambledock::platform
