// What a game patch promises, read from its signature's trusted comment: the package's
// promise of the version it makes, plus the version it applies to and a platform, both
// required: "game:7 platform:linux-x86_64 from:1.2.0 version:1.3.0 launch:bin/star-forge
// installed_size:52428800".
#pragma once

#include "common/result.h"
#include "release/package_promise.h"

#include <string>
#include <string_view>

namespace brambledock::release {

struct PatchPromise {
    PackagePromise result; // the version the patch makes, with its program and size
    std::string from;      // semantic, normalised; older than result.version

    bool operator==(const PatchPromise&) const = default;
};

// The error is an English text naming the field at fault.
Result<PatchPromise> read_patch_promise(std::string_view trusted_comment);

std::string patch_promise_comment(const PatchPromise& promise);

} // namespace brambledock::release
