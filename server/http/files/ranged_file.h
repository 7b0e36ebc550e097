// A part of an open file on its way out: `length` bytes from `offset`. The descriptor's own
// position never matters (pread and sendfile take the offset), so one open file may be sent
// by several answers at once. Plain TCP hands the bytes to the kernel with sendfile, never
// through our memory; TLS reads them in large pieces to encrypt.
#pragma once

#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace brambledock::store {

class RangedFile {
public:
    RangedFile() = default;
    // Takes the descriptor over.
    RangedFile(int descriptor, std::uint64_t offset, std::uint64_t length)
        : m_descriptor(descriptor), m_offset(offset), m_length(length) {}
    RangedFile(RangedFile&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)), m_offset(other.m_offset),
          m_length(other.m_length), m_position(other.m_position) {}
    RangedFile& operator=(RangedFile&& other) noexcept;
    RangedFile(const RangedFile&) = delete;
    RangedFile& operator=(const RangedFile&) = delete;
    ~RangedFile();

    [[nodiscard]] std::uint64_t remaining() const { return m_length - m_position; }

    // Up to `most` of the next bytes into `buffer`; 0 with `error` set when the file fails or
    // ends before its length (it changed under us).
    std::size_t read(void* buffer, std::size_t most, boost::system::error_code& error);

    // Up to `most` of the next bytes straight from the file to the socket (sendfile). A
    // non-blocking socket whose buffer is full: 0 and would_block.
    std::size_t send_to(int socket, std::size_t most, boost::system::error_code& error);

private:
    int m_descriptor = -1;
    std::uint64_t m_offset = 0;
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
};

} // namespace brambledock::store
