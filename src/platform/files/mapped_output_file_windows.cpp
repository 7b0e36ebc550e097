#include "platform/files/mapped_output_file.h"
#include "platform/os/windows_text.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <limits>
#include <string>
#include <utility>

namespace brambledock::platform {
namespace {

std::string cannot_write(const std::filesystem::path& path, const std::string& reason) {
    return "cannot write " + narrow(path.native()) + ": " + reason;
}

HANDLE handle_of(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

Result<MappedOutputFile> MappedOutputFile::create(const std::filesystem::path& path, std::uint64_t size,
                                                  std::filesystem::perms mode) {
    if (size > std::numeric_limits<std::size_t>::max() ||
        size > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return Error{cannot_write(path, "the file is too large")};
    // CREATE_NEW refuses any existing entry of that name, a link included. Windows has no
    // mode bits to give the file.
    const HANDLE created = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return Error{cannot_write(path, last_error_message())};
    MappedOutputFile file(path, reinterpret_cast<std::intptr_t>(created), nullptr, 0);
    (void)mode;
    // A mapping of an empty file is refused; an empty file simply has no bytes.
    if (size == 0)
        return file;
    // Moving the end of the file allocates its clusters, so a full disk is refused here.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(created, FileEndOfFileInfo, &end, sizeof end))
        return Error{cannot_write(path, last_error_message())};
    const HANDLE mapping = CreateFileMappingW(created, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!mapping)
        return Error{cannot_write(path, last_error_message())};
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    const std::string reason = view ? std::string() : last_error_message();
    // The view keeps the mapping alive on its own.
    CloseHandle(mapping);
    if (!view)
        return Error{cannot_write(path, reason)};
    file.m_data = static_cast<std::byte*>(view);
    file.m_size = static_cast<std::size_t>(size);
    return file;
}

MappedOutputFile::MappedOutputFile(MappedOutputFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {
}

MappedOutputFile& MappedOutputFile::operator=(MappedOutputFile&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedOutputFile::~MappedOutputFile() {
    release();
}

void MappedOutputFile::release() {
    if (m_data)
        UnmapViewOfFile(m_data);
    if (m_descriptor != -1)
        CloseHandle(handle_of(m_descriptor));
    m_data = nullptr;
    m_size = 0;
    m_descriptor = -1;
}

Result<Ok> MappedOutputFile::close() {
    // The pages written go to the file before its handle closes; the system writes them out
    // to the disk in its own time, as on Linux.
    const bool unmapped = !m_data || UnmapViewOfFile(m_data) != 0;
    std::string reason = unmapped ? std::string() : last_error_message();
    m_data = nullptr;
    m_size = 0;
    const bool closed = m_descriptor == -1 || CloseHandle(handle_of(m_descriptor)) != 0;
    if (!closed && reason.empty())
        reason = last_error_message();
    m_descriptor = -1;
    if (!unmapped || !closed)
        return Error{cannot_write(m_path, reason)};
    return Ok{};
}

} // namespace brambledock::platform
