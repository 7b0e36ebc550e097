// The `updater` component of the command bridge: plugin:updater|check, |download, |install
// and |download_and_install, each a thin adapter over Updater (JSON arguments in, library
// call, JSON answer or error text out). Offered updates and downloaded release files live in
// the calling web view's resource table.
#pragma once

#include "bridge/component.h"
#include "app/lifecycle.h"
#include "update/install/host_exit.h"
#include "update/updater.h"

#include <functional>
#include <memory>
#include <string_view>

namespace brambledock::commands {

// The program's ending as the installation needs it, over the bridge's Lifecycle: the same
// clean-up and program start that plugin:process|restart uses.
class LifecycleExit final : public update::HostExit {
public:
    using ExitProcess = std::function<void(int code)>;

    // `exit_process` ends the process at once (tests pass one that throws instead).
    explicit LifecycleExit(bridge::Lifecycle& lifecycle,
                           ExitProcess exit_process = bridge::Lifecycle::platform_system().exit_process)
        : m_lifecycle(lifecycle), m_exit_process(std::move(exit_process)) {}

    Error<std::string> start_and_exit(const std::filesystem::path& program,
                                      const std::vector<std::string>& args) override {
        return m_lifecycle.start_and_exit(program, args);
    }

    void exit_after_cleanup() override {
        m_lifecycle.run_cleanup();
        m_exit_process(0);
    }

    Error<std::string> start_with_and_exit(const std::function<Result<Ok>()>& start) override {
        m_lifecycle.run_cleanup();
        if (auto started = start(); !started)
            return Error{started.error()};
        m_exit_process(0);
        return Error{std::string("the process did not end")};
    }

private:
    bridge::Lifecycle& m_lifecycle;
    ExitProcess m_exit_process;
};

// The updater as the program starts it: this build's updater settings for the store server at
// `store_url`, the running executable, the user's temporary directory, the arguments the
// lifecycle recorded, and the lifecycle's ending. Fails with the text to print when start-up
// stops because of it (an insecure endpoint, for example).
Result<std::shared_ptr<const update::Updater>> start_updater(std::string_view store_url,
                                                             bridge::Lifecycle& lifecycle);

// check and download run on the bridge's worker threads. install and download_and_install do
// not answer when they succeed (the program ends inside them), so they run on a thread of
// their own and answer only their failures.
bridge::Component make_updater_component(std::shared_ptr<const update::Updater> updater);

} // namespace brambledock::commands
