// A GET's Range header (then, after a NUL, its If-Range), chosen against files of a few sizes
// as the package route chooses: a partial answer must lie inside the file and be what the
// route can write as a Content-Range.
#include "server/http/files/byte_range.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\0');
    const auto range = text.substr(0, split);
    const auto if_range = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    constexpr std::uint64_t sizes[] = {
        0, 1, 100, 500, 1000, std::uint64_t{1} << 40, std::numeric_limits<std::uint64_t>::max()};
    for (const auto file_size : sizes) {
        const auto choice = choose_range(range, if_range, "\"abc\"", file_size);
        if (choice.kind != RangeChoice::Kind::Partial) {
            if (choice.range != ByteRange{})
                std::abort();
            continue;
        }
        // The route sends bytes first .. first + length - 1 of the file.
        const auto& [first, length] = choice.range;
        if (length == 0 || first >= file_size || length > file_size - first)
            std::abort();
    }
    return 0;
}
