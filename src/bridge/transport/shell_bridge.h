// The command bridge connected to the window's web view: the ipc scheme, the message
// handler that is its fallback and the page scripts. The commands themselves are
// registered by the program (commands/all_commands.h).
#pragma once

#include "bridge/bridge.h"
#include "bridge/permissions.h"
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
    // What the pages of each window may call.
    PermissionSet permissions;
    std::string os_name = "linux";
};

class ShellBridge {
public:
    // Call before the main window opens. `shell` must outlive the result, and the result
    // must be destroyed before `shell`.
    static Result<std::unique_ptr<ShellBridge>> install(platform::Shell& shell, ShellBridgeOptions options);

    // Where the commands register.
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
