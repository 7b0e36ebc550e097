// Which part of a file a GET asks for: its Range header (one range of bytes), honoured only
// while If-Range, when sent, still names the file's current ETag.
#pragma once

#include <cstdint>
#include <string_view>

namespace brambledock::store {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

struct RangeChoice {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    ByteRange range; // Partial only
    bool operator==(const RangeChoice&) const = default;
};

// Whole for no Range, a stale If-Range, another unit, several ranges or a malformed one (which
// a server may ignore); Unsatisfiable for a range that starts past the end; Partial otherwise,
// its end cut to the file's.
RangeChoice choose_range(std::string_view range, std::string_view if_range, std::string_view etag,
                         std::uint64_t size);

} // namespace brambledock::store
