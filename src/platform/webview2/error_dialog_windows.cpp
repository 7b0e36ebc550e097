// The one dialog of the program's own: the task dialog shown when the web view cannot start.
#include "platform/os/windows_text.h"
#include "platform/ui/web_view.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <shellapi.h>

namespace brambledock::platform {

void Shell::show_error_dialog(const ErrorDialog& dialog) {
    const std::wstring title = widen(dialog.title);
    const std::wstring content = widen(dialog.before_link) + L"<a href=\"" + widen(dialog.link) + L"\">" +
                                 widen(dialog.link) + L"</a>" + widen(dialog.after_link);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    // The link opens in the default browser (the shell's "open", a normal window).
    config.pfCallback = [](HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) -> HRESULT {
        if (notification == TDN_HYPERLINK_CLICKED)
            ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                          SW_SHOWNORMAL);
        return S_OK;
    };
    TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

} // namespace brambledock::platform
