/*
 * Turns the texts of a release into checked values by handing them to the shared parsers and
 * adding the store's own demands and error texts. The functions keep no state. signed_version
 * takes what parse_minisign_signature returns, and the text it yields is not yet checked as a
 * version; that is left to parse_semantic_version.
 */
#include "server/releases/release_formats.h"

#include "release/formats/rfc3339.h"
#include "release/signed_version.h"

#include <chrono>
#include <cstdio>

namespace brambledock::store {

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto version = release::SemVer::parse(release::strip_leading_v(text));
    if (!version) {
        return Error("not a semantic version (major.minor.patch): " + std::string(text));
    }
    return std::move(version).value();
}

bool is_rfc3339_date_time(std::string_view text) {
    const auto date_time = release::DateTime::parse_rfc3339(text);
    // ok() comes first, since a failed parse has no second to look at.
    return date_time.ok() && date_time->second != 60;
}

std::string format_rfc3339_utc(std::int64_t unix_seconds) {
    using namespace std::chrono;
    const sys_seconds instant{seconds(unix_seconds)};
    // Rounds down, not towards zero, so times before 1970 work too: -1 gives the day 1969-12-31
    // and the time 23:59:59.
    const auto day_point = floor<days>(instant);
    const year_month_day date(day_point);
    const hh_mm_ss time(instant - day_point);
    char buffer[32];
    (void)std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return buffer;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    auto signature = release::minisign::read_signature(text);
    if (!signature) {
        return Error("not a minisign signature: " + signature.error().detail);
    }
    return std::move(signature).value();
}

std::optional<std::string> signed_version(const MinisignSignature& signature) {
    const auto version = release::signed_version_field(signature.trusted_comment);
    if (!version) {
        return std::nullopt;
    }
    return std::string(*version);
}

} // namespace brambledock::store
