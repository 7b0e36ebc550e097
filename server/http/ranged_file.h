// A Beast File over a part of an open file: `length` bytes from `offset`, read with pread so
// the descriptor's own position never matters. Beast's own file sends a whole file.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file_base.hpp>
#include <cerrno>
#include <cstdint>
#include <unistd.h>
#include <utility>

namespace brambledock::store {

class RangedFile {
public:
    using native_handle_type = int;

    RangedFile() = default;
    RangedFile(RangedFile&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)), m_offset(other.m_offset),
          m_length(other.m_length), m_position(other.m_position) {}
    RangedFile& operator=(RangedFile&& other) noexcept {
        if (this != &other) {
            boost::beast::error_code ignored;
            close(ignored);
            m_descriptor = std::exchange(other.m_descriptor, -1);
            m_offset = other.m_offset;
            m_length = other.m_length;
            m_position = other.m_position;
        }
        return *this;
    }
    RangedFile(const RangedFile&) = delete;
    RangedFile& operator=(const RangedFile&) = delete;
    ~RangedFile() {
        boost::beast::error_code ignored;
        close(ignored);
    }

    // Takes the descriptor over.
    void assign(int descriptor, std::uint64_t offset, std::uint64_t length) {
        boost::beast::error_code ignored;
        close(ignored);
        m_descriptor = descriptor;
        m_offset = offset;
        m_length = length;
        m_position = 0;
    }

    [[nodiscard]] int native_handle() const { return m_descriptor; }
    [[nodiscard]] bool is_open() const { return m_descriptor >= 0; }

    void close(boost::beast::error_code& error) {
        error = {};
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    // Files are only ever handed over open; opening by name is not something we do.
    void open(const char*, boost::beast::file_mode, boost::beast::error_code& error) {
        error = boost::beast::errc::make_error_code(boost::beast::errc::operation_not_supported);
    }
    std::uint64_t size(boost::beast::error_code& error) const {
        error = {};
        return m_length;
    }
    std::uint64_t pos(boost::beast::error_code& error) const {
        error = {};
        return m_position;
    }
    void seek(std::uint64_t offset, boost::beast::error_code& error) {
        error = {};
        m_position = offset;
    }
    std::size_t read(void* buffer, std::size_t n, boost::beast::error_code& error) {
        error = {};
        if (m_position >= m_length) {
            return 0;
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_length - m_position));
        ssize_t got = -1;
        do {
            got = ::pread(m_descriptor, buffer, wanted, static_cast<off_t>(m_offset + m_position));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            error = boost::beast::error_code(errno, boost::beast::system_category());
            return 0;
        }
        m_position += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }
    std::size_t write(const void*, std::size_t, boost::beast::error_code& error) {
        error = boost::beast::errc::make_error_code(boost::beast::errc::operation_not_supported);
        return 0;
    }

private:
    int m_descriptor = -1;
    std::uint64_t m_offset = 0;
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
};

} // namespace brambledock::store
