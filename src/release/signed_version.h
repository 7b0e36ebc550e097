// The rule that ties a signature to the release the endpoint announced: a trusted comment's
// "version:" field must name that release, so a signed old release cannot be replayed under a
// newer version number.
#pragma once

#include "common/result.h"

#include <optional>
#include <string_view>

namespace brambledock::release {

enum class RequireSignedVersion { No, Yes };

// The text after "version:" in the first tab-separated field of a trusted comment that
// starts with it ("timestamp:1\tfile:x\tversion:0.2.0" names "0.2.0"); nothing when none does.
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment);

Result<Ok> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                                RequireSignedVersion require);

} // namespace brambledock::release
