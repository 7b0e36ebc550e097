// The formats of a release as publishing reads them. The parsers are the desktop updater's
// own, so that the store accepts exactly what the program can read later; what is the
// store's alone is here: a leading "v" dropped, no leap seconds, texts for the publisher.
#pragma once

#include "common/result.h"
#include "release/formats/semver.h"
#include "release/minisign.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

using SemanticVersion = release::SemVer;
using MinisignSignature = release::minisign::Signature;

// Reads "1.2.3", "1.2.3-rc.1+build.5" and so on; leading "v" characters are dropped first,
// as the desktop program does when it reads a manifest.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// "2024-05-01T10:00:00Z", "2024-05-01T12:00:00.5+02:00"; calendar-checked (no 31 April,
// 29 February only in leap years). Leap seconds are refused: not every reader takes them.
bool is_rfc3339_date_time(std::string_view text);

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string format_rfc3339_utc(std::int64_t unix_seconds);

// The minisign signature file (.minisig), read strictly so that publishing refuses anything
// the desktop program could not verify. The error names the line at fault.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The version a signature was made for: the text after "version:" in the first
// tab-separated field of the trusted comment that starts with it, if any.
std::optional<std::string> signed_version(const MinisignSignature& signature);

} // namespace brambledock::store
