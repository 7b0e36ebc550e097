/*
 * Reads and writes the trusted comment of a game patch. Reading builds on the package's promise,
 * then adds what a patch needs beyond it: a platform, and a from: version that precedes the
 * version the patch makes. The first rule broken ends the reading with its error.
 */
#include "release/patch_promise.h"

#include "release/formats/semver.h"

namespace brambledock::release {

Result<PatchPromise> read_patch_promise(std::string_view comment) {
    auto result = read_package_promise(comment);
    if (!result) {
        return Error(result.error());
    }
    // A patch offered to another platform would be applied to files it was not made from.
    if (result->platform.empty()) {
        return Error("the trusted comment has no platform: field");
    }
    // Two layers to unwrap: an error means the field could not be read, for instance because it is
    // given twice, and an empty optional means it is absent.
    const auto from = trusted_comment_field(comment, "from");
    if (!from) {
        return Error(from.error());
    }
    if (!*from) {
        return Error("the trusted comment has no from: field");
    }
    const auto parsed = SemVer::parse(strip_leading_v(**from));
    if (!parsed) {
        return Error("from: is not a semantic version: " + std::string(**from));
    }
    const auto target = SemVer::parse(result->version);
    // Equal versions are refused as well. A pre-release ranks below its release, so from:1.3.0
    // with version:1.3.0-rc.1 fails.
    if (!target || compare_precedence(*parsed, *target) >= 0) {
        return Error("from: " + parsed->to_string() + " is not older than version: " + result->version);
    }
    // to_string() drops a leading "v": "v1.2.0" is kept as "1.2.0".
    return PatchPromise{std::move(result).value(), parsed->to_string()};
}

// Must stay in step with read_patch_promise, which has to get an equal promise back from this
// text.
std::string patch_promise_comment(const PatchPromise& promise) {
    return "game:" + std::to_string(promise.result.game_id) + " platform:" + promise.result.platform +
           " from:" + promise.from + " version:" + promise.result.version +
           " launch:" + promise.result.launch +
           " installed_size:" + std::to_string(promise.result.installed_size);
}

} // namespace brambledock::release
