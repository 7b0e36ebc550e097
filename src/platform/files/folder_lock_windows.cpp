#include "platform/files/folder_lock.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <cstdint>
#include <cwctype>

// Windows cannot lock a folder the way flock() does on Linux. The lock is a named kernel
// object derived from the folder's full path instead: creating it tells whether another
// process already made it (that process holds the folder), and it disappears with the last
// handle, so when the holder ends, however it ends, the folder is free again. The object
// lives in the session's namespace ("Local\"), like the user's programs.

namespace brambledock::platform {
namespace {

std::wstring lock_name(const std::filesystem::path& folder) {
    std::error_code error;
    auto full = std::filesystem::weakly_canonical(folder, error);
    if (error)
        full = std::filesystem::absolute(folder, error);
    std::wstring text = full.wstring();
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back();
    // Paths compare without case here; a 64-bit FNV-1a digest keeps the name short.
    std::uint64_t digest = 14695981039346656037ULL;
    for (wchar_t c : text) {
        digest ^= static_cast<std::uint64_t>(std::towlower(c == L'/' ? L'\\' : c));
        digest *= 1099511628211ULL;
    }
    wchar_t hex[17]{};
    for (int i = 15; i >= 0; --i, digest >>= 4)
        hex[i] = L"0123456789abcdef"[digest & 0xf];
    return L"Local\\brambledock-folder-" + std::wstring(hex);
}

// HANDLE values fit in 32 bits (the system keeps them so for 32-bit programs), which is how
// the interface's int carries one: HandleToLong and LongToHandle are the system's own casts.
int to_descriptor(HANDLE handle) {
    return static_cast<int>(HandleToLong(handle));
}

HANDLE to_handle(int descriptor) {
    return LongToHandle(descriptor);
}

} // namespace

Result<FolderLock> FolderLock::hold(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Error{"cannot open " + narrow(folder.native()) + ": " + last_error_message()};
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{"cannot open " + narrow(folder.native()) + ": " + system_message(ERROR_DIRECTORY)};
    HANDLE mutex = CreateMutexW(nullptr, FALSE, lock_name(folder).c_str());
    if (!mutex)
        return Error{"cannot lock " + narrow(folder.native()) + ": " + last_error_message()};
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Error{"cannot lock " + narrow(folder.native()) + ": another program holds it"};
    }
    return FolderLock(to_descriptor(mutex));
}

void FolderLock::release(int descriptor) {
    CloseHandle(to_handle(descriptor));
}

} // namespace brambledock::platform
