// A request as the routes see it and the answer they fill in, free of any HTTP library:
// the HTTP layer (http_server.h) reads the one and writes the other.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::store {

struct HeaderField {
    std::string name;
    std::string value;
};

struct Request {
    std::string method; // "GET"
    std::string target; // as sent: "/api/auth.php?action=login"
    std::string path;   // the target before "?", percent-decoded
    std::vector<HeaderField> headers;
    std::string body;
    std::vector<std::string> matches; // set by the router: the path, then the pattern's groups
    std::string route;                // set by the router: its name ("/api/games.php/{id}")
    std::string remote_address;       // "127.0.0.1", "2001:db8::1"
    std::string id;                   // the request id of the logs and of X-Request-Id
    std::chrono::steady_clock::time_point received{}; // when its head was read

    // Header names compare without regard to letter case.
    [[nodiscard]] bool has_header(std::string_view name) const;
    // The first value of the header, or empty.
    [[nodiscard]] std::string header(std::string_view name) const;
    [[nodiscard]] std::vector<std::string_view> header_values(std::string_view name) const;
};

// A file sent as the body, read by the HTTP layer as it writes (descriptor owned): `size`
// bytes from `offset` on (a range of it, or the whole file).
class FileContent {
public:
    FileContent(int descriptor, std::uint64_t size, std::uint64_t offset = 0)
        : m_descriptor(descriptor), m_size(size), m_offset(offset) {}
    FileContent(FileContent&& other) noexcept;
    FileContent& operator=(FileContent&& other) noexcept;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;
    ~FileContent();

    [[nodiscard]] std::uint64_t size() const { return m_size; }
    [[nodiscard]] std::uint64_t offset() const { return m_offset; }
    // Hands the descriptor over; this object no longer closes it.
    int release();

private:
    int m_descriptor;
    std::uint64_t m_size;
    std::uint64_t m_offset;
};

struct Response {
    int status = 200;
    std::vector<HeaderField> headers;
    std::string content_type;
    std::string body;
    std::vector<FileContent> file; // at most one: sent instead of `body`
    // Bytes kept elsewhere (a cached answer), sent instead of `body` without a copy.
    std::shared_ptr<const std::string> shared_body;

    // Replaces any header of that name.
    void set_header(std::string_view name, std::string value);
    [[nodiscard]] std::string header(std::string_view name) const;
    void set_content(std::string content, std::string type);
    // The size of what is sent: the file, the shared bytes or the body.
    [[nodiscard]] std::uint64_t content_size() const;
};

} // namespace brambledock::store
