// A file's bytes mapped read-only into memory, so that a large file can be handed whole to
// code that wants one buffer (libsodium's Ed25519 check) without a copy: the system pages
// it in as it is read and may drop those pages again under pressure.
//
// The bytes are the file's as long as nobody changes it: a file shortened while mapped
// ends the process on the next read past its end (SIGBUS), so map only files nobody else
// can write, such as those in a private directory of ours.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <filesystem>
#include <span>

namespace brambledock::platform {

// Owns the mapping; movable, not copyable. An empty file maps to no bytes.
class MappedFile {
public:
    static Result<MappedFile> open_read_only(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::byte> bytes() const { return {m_data, m_size}; }

private:
    MappedFile(const std::byte* data, std::size_t size) : m_data(data), m_size(size) {}
    void unmap();

    const std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace brambledock::platform
