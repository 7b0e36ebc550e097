// A new file of a known size mapped writable, so that a decoder can write the whole file in
// one buffer (and refer back to what it wrote) without holding any of it in the process's own
// memory: the pages belong to the file and the system writes them out as it sees fit.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace brambledock::platform {

// Owns the mapping and the file (a descriptor on Linux, a handle on Windows); movable, not
// copyable.
class MappedOutputFile {
public:
    // Creates `path` (never an existing file, never through a link) with `mode` and reserves
    // `size` bytes on the disk first: a full disk is this error, not a fault on a later write
    // into the mapping.
    static Result<MappedOutputFile> create(const std::filesystem::path& path, std::uint64_t size,
                                           std::filesystem::perms mode);

    MappedOutputFile(MappedOutputFile&& other) noexcept;
    MappedOutputFile& operator=(MappedOutputFile&& other) noexcept;
    MappedOutputFile(const MappedOutputFile&) = delete;
    MappedOutputFile& operator=(const MappedOutputFile&) = delete;
    ~MappedOutputFile();

    std::span<std::byte> bytes() const { return {m_data, m_size}; }
    // Unmaps and closes; the bytes written stay in the file.
    Result<Ok> close();

private:
    MappedOutputFile(std::filesystem::path path, std::intptr_t descriptor, std::byte* data, std::size_t size)
        : m_path(std::move(path)), m_descriptor(descriptor), m_data(data), m_size(size) {}
    void release();

    std::filesystem::path m_path;
    std::intptr_t m_descriptor = -1; // -1 is also Windows' INVALID_HANDLE_VALUE
    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace brambledock::platform
