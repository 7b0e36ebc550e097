/*
 * Compares the version named in a signature's trusted comment with the one the endpoint announced.
 * The field is looked up first, and the caller's setting decides the outcome only when there is
 * none.
 */
#include "release/signed_version.h"

#include "release/formats/semver.h"

#include <optional>
#include <string>

namespace brambledock::release {
namespace {

// Compares as semantic versions when both sides parse, so "v1.2.0" equals "1.2.0". Otherwise the
// untouched texts must match exactly: "v1.2" and "1.2" differ.
bool same_version(std::string_view signed_text, std::string_view announced) {
    auto signed_version = SemVer::parse(strip_leading_v(signed_text));
    auto announced_version = SemVer::parse(strip_leading_v(announced));
    if (signed_version && announced_version)
        return signed_version.value() == announced_version.value();
    return signed_text == announced;
}

} // namespace

// The result is a view into `comment` and lives no longer than its text. Fields are split at tabs
// alone, so a "version:" that follows a space inside a field is not found. A bare "version:"
// yields an empty text, which counts as present.
std::optional<std::string_view> signed_version_field(std::string_view comment) {
    constexpr std::string_view prefix = "version:";
    while (true) {
        const auto tab = comment.find('\t');
        const auto field = comment.substr(0, tab);
        if (field.size() >= prefix.size() && field.starts_with(prefix))
            return field.substr(prefix.size());
        if (tab == std::string_view::npos)
            return std::nullopt;
        comment.remove_prefix(tab + 1);
    }
}

Result<Ok> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                                RequireSignedVersion require) {
    const auto signed_text = signed_version_field(trusted_comment);
    if (!signed_text) {
        // A missing field passes only here; one that is present must match even under No.
        if (require == RequireSignedVersion::No)
            return Ok{};
        return Error{std::string("The update signature does not specify the version it was signed for, which "
                                 "`requireSignedVersion` requires. Re-sign and re-publish this release, or "
                                 "disable `requireSignedVersion`.")};
    }
    if (same_version(*signed_text, announced_version))
        return Ok{};
    return Error{
        "The update was signed for version " + std::string(*signed_text) +
        " but the update endpoint announced version " + std::string(announced_version) +
        ". The endpoint response may have been tampered with to force installing a different release."};
}

} // namespace brambledock::release
