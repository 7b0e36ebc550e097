/*
 * Creates a file, reserves its space and maps it shared, so that what is written through bytes()
 * lands in the file itself. create() hands the descriptor and then the mapping to a
 * MappedOutputFile as soon as it has them, so an early return gives back what was taken. close()
 * unmaps and closes with failures reported; release(), behind the destructor and move assignment,
 * does so silently.
 */
#include "platform/files/mapped_output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace brambledock::platform {
namespace {

std::string cannot_write(const std::filesystem::path& path, int error) {
    return "cannot write " + path.string() + ": " + std::strerror(error);
}

} // namespace

Result<MappedOutputFile> MappedOutputFile::create(const std::filesystem::path& path, std::uint64_t size,
                                                  std::filesystem::perms mode) {
    // Tested before open(), so a refused size creates no file. The size must fit both mmap's
    // size_t and posix_fallocate's off_t.
    if (size > std::numeric_limits<std::size_t>::max() ||
        size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Error{cannot_write(path, EFBIG)};
    // O_RDWR because a shared writable mapping needs a descriptor open for reading as well. The
    // mask drops bits that are no file mode: perms::unknown, 0xFFFF, becomes 07777. The process's
    // umask still applies to the result.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  static_cast<mode_t>(mode) & 07777);
    if (descriptor < 0)
        return Error{cannot_write(path, errno)};
    MappedOutputFile file(path, descriptor, nullptr, 0);
    if (size == 0)
        return file;
    // posix_fallocate answers the error number itself rather than through errno.
    if (const int error = ::posix_fallocate(descriptor, 0, static_cast<off_t>(size)); error != 0)
        return Error{cannot_write(path, error)};
    void* data =
        ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED)
        return Error{cannot_write(path, errno)};
    // Set only after the check: with MAP_FAILED in m_data, release() would try to unmap it.
    file.m_data = static_cast<std::byte*>(data);
    file.m_size = static_cast<std::size_t>(size);
    return file;
}

// The moved-from descriptor becomes -1 rather than 0, since 0 is a valid descriptor that release()
// would close.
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
        ::munmap(m_data, m_size);
    if (m_descriptor >= 0)
        ::close(static_cast<int>(m_descriptor));
    m_data = nullptr;
    m_size = 0;
    m_descriptor = -1;
}

// The descriptor is closed even if unmapping failed, and the fields are cleared either way, so the
// destructor cannot close a number the system has since given to another file. A second call finds
// nothing left and returns Ok.
Result<Ok> MappedOutputFile::close() {
    const bool unmapped = !m_data || ::munmap(m_data, m_size) == 0;
    m_data = nullptr;
    m_size = 0;
    const bool closed = m_descriptor < 0 || ::close(static_cast<int>(m_descriptor)) == 0;
    const int error = errno;
    m_descriptor = -1;
    if (!unmapped || !closed)
        return Error{cannot_write(m_path, error)};
    return Ok{};
}

} // namespace brambledock::platform
