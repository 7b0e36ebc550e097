// What a game package promises, read from its signature's trusted comment, the only place
// the program believes it from: "game:7 version:1.2.0 launch:bin/star-forge
// installed_size:52428800 platform:linux-x86_64" (fields separated by spaces or tabs;
// others, like minisign's own timestamp, are ignored). Packages signed before the platform
// was promised have none.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::release {

// An installed game may take this much at most; a larger promise is a forged one.
inline constexpr std::uint64_t max_installed_size = std::uint64_t{1} << 40;

struct PackagePromise {
    std::int64_t game_id = 0;
    std::string version; // semantic, normalised ("v1.2" refused, "v1.2.0" gives "1.2.0")
    std::string launch;  // normalised relative path of the program to start
    std::uint64_t installed_size = 0;
    std::string platform{}; // "linux-x86_64", "windows-x86_64"; empty when not promised

    bool operator==(const PackagePromise&) const = default;
};

// The error is an English text naming the field at fault.
Result<PackagePromise> read_package_promise(std::string_view trusted_comment);

// Whether `name` can be a platform: lower-case letters, digits, '-' and '_', 1 to 64 of them.
bool is_platform_name(std::string_view name);

// The value of one field of a trusted comment, read by the same rules as the promise's
// (blank-separated key:value fields, a key given twice refused); nothing when absent.
Result<std::optional<std::string_view>> trusted_comment_field(std::string_view comment, std::string_view key);

// The comment that promises `promise`, as the publisher signs it.
std::string package_promise_comment(const PackagePromise& promise);

} // namespace brambledock::release
