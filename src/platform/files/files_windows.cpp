/*
 * Creates files that did not exist before, writes them through the Windows handle, and replaces a
 * target by filling a temporary neighbour and renaming it over the target. A NewFile owns one
 * descriptor, and -1 marks it as closed or moved from. The replacement runs in a fixed order:
 * create, lock, fill, flush and close, rename. The lock held during the filling is what the
 * cleanup of leftovers tests, so the two functions must keep the same name pattern and the same
 * locking.
 */
#include "platform/files/files.h"
#include "platform/os/random.h"
#include "platform/os/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <utility>

// Files are C runtime descriptors over Windows handles (the interface keeps an int), and
// whatever the runtime cannot do (exclusive locks, replacing a file) goes through
// the handle underneath. Permission bits have no meaning here: the user's profile and
// temporary folder already admit only this user, and files made there inherit that.

namespace brambledock::platform {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, const std::string& reason) {
    return what + " " + narrow(path.native()) + ": " + reason;
}

// Each random byte picks one of 36 characters by remainder: a byte of 40 gives index 4, the letter
// e. There are no capitals because Windows file names normally compare without case.
std::string random_suffix() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::byte, 6> bytes{};
    fill_random(bytes);
    std::string suffix;
    for (auto byte : bytes)
        suffix += alphabet[std::to_integer<unsigned>(byte) % alphabet.size()];
    return suffix;
}

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// The zeroed OVERLAPPED starts the range at offset 0 and the two MAXDWORD halves give the largest
// length, so bytes written later are covered too. A conflicting lock makes this return false at
// once instead of waiting.
bool lock_whole_file(HANDLE handle) {
    OVERLAPPED start{};
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &start);
}

} // namespace

Result<DirectoryCreated> create_private_directory(const std::filesystem::path& path) {
    if (CreateDirectoryW(path.wstring().c_str(), nullptr))
        return DirectoryCreated::Yes;
    // An entry already there is an answer of its own, not an error, so callers can ask for the
    // same directory again.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return DirectoryCreated::AlreadyExisted;
    return Error{describe("cannot create the directory", path, last_error_message())};
}

// The permissions argument is ignored. While the file is open, others may open it for reading or
// deletion but not for writing.
Result<NewFile> NewFile::create(const std::filesystem::path& path, std::filesystem::perms) {
    // CREATE_NEW fails on any existing entry, a link included, so the file is always new.
    HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Error{describe("cannot create the file", path, last_error_message())};
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    // On success the descriptor owns the handle and _close ends both; on failure the handle is
    // still ours and has to be closed here.
    if (descriptor < 0) {
        CloseHandle(handle);
        return Error{describe("cannot create the file", path, std::strerror(errno))};
    }
    return NewFile(path, descriptor);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
NewFile::NewFile(NewFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1)) {
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    // Without this check a self-move would close the very file it is meant to keep.
    if (this != &other) {
        close_quietly();
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

NewFile::~NewFile() {
    close_quietly();
}

// Drops the result of closing, for the destructor and move assignment, which cannot report it.
// Setting -1 makes a repeated call harmless.
void NewFile::close_quietly() {
    if (m_descriptor >= 0)
        ::_close(m_descriptor);
    m_descriptor = -1;
}

// Returns Ok only once the whole span is written; an empty span succeeds without a write. After a
// failure, earlier pieces stay in the file.
Result<Ok> NewFile::write(std::span<const std::byte> bytes) {
    if (m_descriptor < 0)
        return Error{"cannot write " + narrow(m_path.native()) + ": the file is closed"};
    HANDLE handle = handle_of(m_descriptor);
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so a piece is at most 1 GiB: a span of 2.5 GiB goes out
        // as 1, 1 and 0.5.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr))
            return Error{describe("cannot write", m_path, last_error_message())};
        // Advances by what was really written, so a short write resumes at the right byte.
        bytes = bytes.subspan(written);
    }
    return Ok{};
}

Result<Ok> NewFile::sync_and_close() {
    if (m_descriptor < 0)
        return Error{"cannot write " + narrow(m_path.native()) + ": the file is closed"};
    // The member is cleared first, so the object counts as closed whichever step fails, and
    // nothing closes the descriptor twice.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (!FlushFileBuffers(handle_of(descriptor))) {
        // Taken before _close, which may overwrite the thread's last error.
        const std::string reason = last_error_message();
        ::_close(descriptor);
        return Error{describe("cannot write", m_path, reason)};
    }
    if (::_close(descriptor) != 0)
        return Error{describe("cannot write", m_path, std::strerror(errno))};
    return Ok{};
}

// Closes without flushing, so the data may still be only in the system's cache; sync_and_close()
// is the one that waits for the disk.
Result<Ok> NewFile::close() {
    if (m_descriptor < 0)
        return Error{"cannot write " + narrow(m_path.native()) + ": the file is closed"};
    if (::_close(std::exchange(m_descriptor, -1)) != 0)
        return Error{describe("cannot write", m_path, std::strerror(errno))};
    return Ok{};
}

// Fails rather than waits when another handle holds the lock. Closing the file gives the lock up.
Result<Ok> NewFile::lock() {
    if (m_descriptor < 0 || !lock_whole_file(handle_of(m_descriptor)))
        return Error{describe("cannot lock", m_path, last_error_message())};
    return Ok{};
}

// Best effort: entries that cannot be opened are skipped, and a listing error ends the loop
// without a report. For a target named a.json the prefix is ".a.json.new-".
void remove_abandoned_replacements(const std::filesystem::path& target) {
    const std::string prefix = "." + narrow(target.filename().native()) + ".new-";
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(target.parent_path(), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (!narrow(entry->path().filename().native()).starts_with(prefix))
            continue;
        // A regular file (not a link) that nobody holds locked: a replacement that never finished.
        HANDLE handle = CreateFileW(entry->path().wstring().c_str(), GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION information{};
        const bool abandoned =
            GetFileInformationByHandle(handle, &information) &&
            !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            lock_whole_file(handle);
        // Deletion goes through the handle just checked, not the name, so it hits the examined
        // file even if the name now means another.
        if (abandoned) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
        }
        CloseHandle(handle);
    }
}

Result<Ok> replace_file_atomically(const std::filesystem::path& target, std::filesystem::perms mode,
                                   const FileFiller& fill) {
    // The temporary file sits in the target's own folder, which keeps the final rename within one
    // directory.
    const auto folder = target.parent_path();
    auto created = NewFile::create(
        folder / (L"." + target.filename().native() + L".new-" + widen(random_suffix())), mode);
    if (!created)
        return Error{created.error()};
    NewFile file = std::move(created).value();
    const auto fresh = file.path();

    // Shared exit for each failure after creation: closes and removes the temporary file, then
    // passes the message on. The target has not been touched at that point.
    auto fail = [&](std::string message) -> Result<Ok> {
        (void)file.close(); // a file still open cannot be removed; an error only says it was closed
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
        return Error{std::move(message)};
    };
    // Locked before filling starts, so a cleanup running meanwhile sees the file as in use.
    if (auto locked = file.lock(); !locked)
        return fail(locked.error());
    if (auto filled = fill(file); !filled)
        return fail(filled.error());
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on incomplete data.
    if (auto synced = file.sync_and_close(); !synced)
        return fail(synced.error());
    // One rename that replaces the target, written through before it returns.
    if (!MoveFileExW(fresh.wstring().c_str(), target.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(describe("cannot rename the new file over", target, last_error_message()));
    return Ok{};
}

} // namespace brambledock::platform
