#include "platform/os/windows_text.h"
#include "platform/shell/desktop_open.h"
#include "platform/shell/shell_execute.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <shellapi.h>
#include <shlobj.h>

namespace brambledock::platform {
namespace {

// The shell's own handler for the address or file: the default browser, mail program or
// the program registered for the file's type. Nothing is run as a command line.
Result<Ok> open_with_shell(const std::wstring& target, const std::string& shown) {
    const auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32)
        return Ok{};
    return Error{"cannot open " + shown + ": " + system_message(static_cast<unsigned long>(result))};
}

} // namespace

std::int64_t shell_execute_open(const std::string& program, const std::string& parameters) {
    const std::wstring file = widen(program);
    const std::wstring arguments = widen(parameters);
    return reinterpret_cast<std::intptr_t>(ShellExecuteW(
        nullptr, L"open", file.c_str(), arguments.empty() ? nullptr : arguments.c_str(), nullptr, SW_SHOW));
}

Result<Ok> open_uri_with_default_handler(const std::string& uri) {
    return open_with_shell(widen(uri), uri);
}

Result<Ok> open_path_with_default_handler(const std::filesystem::path& path) {
    return open_with_shell(path.wstring(), narrow(path.native()));
}

// Explorer is the folder's own handler.
Result<Ok> open_folder_in_file_manager(const std::filesystem::path& folder) {
    return open_path_with_default_handler(folder);
}

Result<Ok> reveal_in_file_manager(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty())
        return Ok{};
    // Explorer selects items of one folder at a time: those of the first item's folder.
    const auto folder = paths.front().parent_path();
    PIDLIST_ABSOLUTE folder_item = nullptr;
    if (FAILED(SHParseDisplayName(folder.wstring().c_str(), nullptr, &folder_item, 0, nullptr)))
        return open_path_with_default_handler(folder);
    std::vector<PIDLIST_ABSOLUTE> items;
    for (const auto& path : paths) {
        if (path.parent_path() != folder)
            continue;
        PIDLIST_ABSOLUTE item = nullptr;
        if (SUCCEEDED(SHParseDisplayName(path.wstring().c_str(), nullptr, &item, 0, nullptr)))
            items.push_back(item);
    }
    std::vector<PCUITEMID_CHILD> children;
    for (auto item : items)
        children.push_back(ILFindLastID(item));
    const HRESULT shown =
        SHOpenFolderAndSelectItems(folder_item, static_cast<UINT>(children.size()), children.data(), 0);
    for (auto item : items)
        CoTaskMemFree(item);
    CoTaskMemFree(folder_item);
    if (FAILED(shown))
        return open_path_with_default_handler(folder);
    return Ok{};
}

} // namespace brambledock::platform
