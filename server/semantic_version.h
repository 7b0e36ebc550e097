// Semantic versions (semver 2.0.0): strict parsing and precedence, for release publishing.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::store {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;
    std::string build;

    [[nodiscard]] std::string text() const;
};

// Reads "1.2.3", "1.2.3-rc.1+build.5" and so on; leading "v" characters are dropped first,
// as the desktop program does when it reads a manifest.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence as semver defines it: build metadata does not count. Negative, 0 or positive.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

} // namespace brambledock::store
