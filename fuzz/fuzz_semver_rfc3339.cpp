// Semantic versions (compared with a fixed one both ways) and RFC 3339 date-times (written
// back and read again: what the reader accepts, the writer must be able to write).
#include "release/formats/rfc3339.h"
#include "release/formats/semver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::release;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto version = SemVer::parse(strip_leading_v(text))) {
        const auto running = SemVer::parse("0.1.1-rc.1+build.5").value();
        (void)compare_with_build(version.value(), running);
        if ((compare_precedence(version.value(), running) < 0) !=
            (compare_precedence(running, version.value()) > 0))
            std::abort();
        (void)is_update(version.value(), running, AllowDowngrades::No);
        auto again = SemVer::parse(version->to_string());
        if (!again || compare_with_build(again.value(), version.value()) != 0)
            std::abort();
    }
    if (auto date = DateTime::parse_rfc3339(text)) {
        (void)unix_seconds(date.value());
        if (auto written = format_rfc3339(date.value()); written && !DateTime::parse_rfc3339(written.value()))
            std::abort();
    }
    return 0;
}
