// The rule that ties a signature to the release the endpoint announced: a trusted comment's
// "version:" field must name that release, so a signed old release cannot be replayed under a
// newer version number.
#pragma once

#include "common/result.h"

#include <string_view>

namespace brambledock::update {

enum class RequireSignedVersion { No, Yes };

Result<Ok> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                                RequireSignedVersion require);

} // namespace brambledock::update
