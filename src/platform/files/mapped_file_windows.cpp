/*
 * Maps a whole file for reading through a file handle, a mapping object and a view.
 * open_read_only() needs the two handles only until it returns; the MappedFile it gives back keeps
 * the view's address and the file's size. unmap() ends that view and is what the shared destructor
 * and move assignment call.
 */
#include "platform/files/mapped_file.h"
#include "platform/os/windows_text.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <cstdint>
#include <limits>
#include <string>

namespace brambledock::platform {
namespace {

std::string cannot_read(const std::filesystem::path& path, const std::string& reason) {
    return "cannot read " + narrow(path.native()) + ": " + reason;
}

// Closes the handle whichever way open_read_only() returns: the view outlives the file and
// mapping handles.
struct Handle {
    HANDLE value;
    ~Handle() {
        if (value && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
};

} // namespace

Result<MappedFile> MappedFile::open_read_only(const std::filesystem::path& path) {
    // FILE_SHARE_READ alone makes the open fail while someone has the file open for writing, and
    // keeps new writers out until this handle closes on return.
    const Handle file{CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.value == INVALID_HANDLE_VALUE)
        return Error{cannot_read(path, last_error_message())};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.value, &size))
        return Error{cannot_read(path, last_error_message())};
    // Only a build with a 32-bit size_t can fail here: a 5 GiB file would otherwise be cut to 1
    // GiB by the cast in the last line.
    if (static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max())
        return Error{cannot_read(path, "the file is too large to map")};
    // A mapping of an empty file is refused; an empty file simply has no bytes.
    if (size.QuadPart == 0)
        return MappedFile(nullptr, 0);
    const Handle mapping{CreateFileMappingW(file.value, nullptr, PAGE_READONLY, 0, 0, nullptr)};
    if (!mapping.value)
        return Error{cannot_read(path, last_error_message())};
    const void* view = MapViewOfFile(mapping.value, FILE_MAP_READ, 0, 0, 0);
    if (!view)
        return Error{cannot_read(path, last_error_message())};
    return MappedFile(static_cast<const std::byte*>(view), static_cast<std::size_t>(size.QuadPart));
}

// Clearing both fields makes a second call do nothing and leaves bytes() empty.
void MappedFile::unmap() {
    if (m_data)
        UnmapViewOfFile(m_data);
    m_data = nullptr;
    m_size = 0;
}

} // namespace brambledock::platform
