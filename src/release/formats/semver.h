// Semantic versions (major.minor.patch, optional pre-release and build metadata) and the
// updater's rule for deciding whether a release is an update.
#pragma once

#include "common/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::release {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // dot-separated identifiers, empty when none
    std::vector<std::string> build;       // dot-separated identifiers, empty when none

    // Reads the exact semantic-versioning 2.0.0 grammar: no leading "v", no blanks.
    static Result<SemVer> parse(std::string_view text);

    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

// Removes every leading "v": release manifests and signatures may write "v0.2.0".
std::string_view strip_leading_v(std::string_view text);

// Semantic-versioning precedence (build metadata ignored).
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata: none ranks below some, two texts compare identifier by
// identifier like pre-release identifiers do. A total order that agrees with ==.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

enum class AllowDowngrades { No, Yes };

// Whether `release` is offered to a program running `running`: any difference at all when
// downgrades are allowed, otherwise only a greater version.
bool is_update(const SemVer& release, const SemVer& running, AllowDowngrades allow);

} // namespace brambledock::release
