// The command bridge connected to the window's web view: the ipc scheme, the message
// handler that is its fallback, the page scripts, and the components every build has
// (opener, process, app, resources, and the program's own commands).
#pragma once

#include "bridge/bridge.h"
#include "bridge/lifecycle.h"
#include "bridge/program_commands.h"
#include "common/result.h"

#include <memory>
#include <string>

namespace brambledock::platform {
class Shell;
}

namespace brambledock::bridge {

struct ShellBridgeOptions {
    std::string invoke_key;
    // The interface's origin ("bramble://localhost") and the pattern of its pages
    // ("bramble://localhost/*"): only those pages get the page scripts and commands.
    std::string interface_origin;
    std::string interface_url_pattern;
    std::string window_label = "main";
    std::string os_name = "linux";
    TestCommands test_commands = TestCommands::Exclude;
};

class ShellBridge {
public:
    // Call before the main window opens. `shell` and `lifecycle` must outlive the result,
    // and the result must be destroyed before `shell`.
    static Result<std::unique_ptr<ShellBridge>> install(platform::Shell& shell, ShellBridgeOptions options,
                                                        Lifecycle& lifecycle);

    // Where further components (the updater) register.
    Bridge& bridge() { return m_bridge; }

private:
    ShellBridge(platform::Shell& shell, ShellBridgeOptions options);
    void run_in_page(const std::string& script);

    platform::Shell& m_shell;
    ShellBridgeOptions m_options;
    Bridge m_bridge;
    WebViewId m_webview = 0;
};

} // namespace brambledock::bridge
