#include "platform/files/mapped_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brambledock::platform {
namespace {

std::string cannot_read(const std::filesystem::path& path, int error) {
    return "cannot read " + path.string() + ": " + std::strerror(error);
}

// Closes the descriptor whichever way open_read_only() returns: the mapping outlives it.
struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0)
            ::close(value);
    }
};

} // namespace

Result<MappedFile> MappedFile::open_read_only(const std::filesystem::path& path) {
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.value < 0)
        return Error{cannot_read(path, errno)};
    struct stat status {};
    if (::fstat(file.value, &status) != 0)
        return Error{cannot_read(path, errno)};
    if (!S_ISREG(status.st_mode))
        return Error{"cannot read " + path.string() + ": not a regular file"};
    if (static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max())
        return Error{cannot_read(path, EFBIG)};
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero; an empty file simply has no bytes.
    if (size == 0)
        return MappedFile(nullptr, 0);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.value, 0);
    if (data == MAP_FAILED)
        return Error{cannot_read(path, errno)};
    // Read once from start to end: read-ahead may go far, pages behind may go.
    (void)::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const std::byte*>(data), size);
}

void MappedFile::unmap() {
    if (m_data)
        ::munmap(const_cast<std::byte*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

} // namespace brambledock::platform
