/*
 * Moves the next bytes of a file range either into memory (read) or straight to a socket
 * (send_to). Both share m_position, the count of bytes already taken, so a caller repeats calls
 * until remaining() is 0 and may mix the two. A return of 0 without an error means that nothing
 * was wanted; failures and a file that ends early come back through `error`.
 */
#include "server/http/files/ranged_file.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cerrno>
#include <sys/sendfile.h>
#include <unistd.h>

namespace brambledock::store {

namespace {

// Gives both errno names for "try again" one code, so callers have a single value to compare with.
boost::system::error_code from_errno(int number) {
    if (number == EAGAIN || number == EWOULDBLOCK) {
        return boost::asio::error::would_block;
    }
    return {number, boost::system::system_category()};
}

// A file shorter than what we promised to send.
boost::system::error_code ended_early() {
    return boost::asio::error::eof;
}

} // namespace

RangedFile& RangedFile::operator=(RangedFile&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_offset = other.m_offset;
        m_length = other.m_length;
        // The position comes along, so a range moved halfway through goes on from where it stood.
        m_position = other.m_position;
    }
    return *this;
}

RangedFile::~RangedFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::size_t RangedFile::read(void* buffer, std::size_t most, boost::system::error_code& error) {
    error = {};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(most, remaining()));
    // Must come before the system call, where a result of 0 is taken as a file that ended early.
    if (wanted == 0) {
        return 0;
    }
    ssize_t got = -1;
    do {
        got = ::pread(m_descriptor, buffer, wanted, static_cast<off_t>(m_offset + m_position));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        error = got < 0 ? from_errno(errno) : ended_early();
        return 0;
    }
    // Advances by what was really read, so after a short read or an error the next call resumes at
    // the right byte.
    m_position += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

std::size_t RangedFile::send_to(int socket, std::size_t most, boost::system::error_code& error) {
    error = {};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(most, remaining()));
    if (wanted == 0) {
        return 0;
    }
    // sendfile updates this local copy; the object's own position moves below, once the call has
    // succeeded.
    auto from = static_cast<off_t>(m_offset + m_position);
    ssize_t sent = -1;
    do {
        sent = ::sendfile(socket, m_descriptor, &from, wanted);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0) {
        error = sent < 0 ? from_errno(errno) : ended_early();
        return 0;
    }
    m_position += static_cast<std::uint64_t>(sent);
    return static_cast<std::size_t>(sent);
}

} // namespace brambledock::store
