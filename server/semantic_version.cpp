/*
 * Turns version text into a SemanticVersion, writes one back as text and orders two of them.
 * Parsing peels the text from its end: the build goes at the first '+', then the pre-release at
 * the first '-', and what is left must be exactly three numbers. The comparison leans on rules
 * that parsing enforces, since it compares numeric pre-release identifiers as digit strings and
 * never converts them.
 */
#include "semantic_version.h"

#include <algorithm>
#include <charconv>

namespace brambledock::store {

namespace {

// The spelled-out ranges admit ASCII only, whatever the locale, so the bytes of a UTF-8 "é" are
// refused.
bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits, no leading zero unless it is "0", fits 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    // Only digits are left by now, so overflow is what can still fail: 99999999999999999999 does
    // not fit 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and an empty text gives one empty part;
// the callers count on this to refuse them. The parts are views into `text` and must not outlive
// its characters.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

bool valid_identifier(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), is_identifier_char);
}

} // namespace

std::string SemanticVersion::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < prerelease.size(); ++i) {
        out += (i == 0 ? "-" : ".") + prerelease[i];
    }
    if (!build.empty()) {
        out += "+" + build;
    }
    return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    // Copied before the "v" is dropped, so the error quotes the text as it was given.
    const auto original = std::string(text);
    while (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    const auto invalid = [&] { return Error("not a semantic version (major.minor.patch): " + original); };

    SemanticVersion version;
    // The build has to go first because it may hold hyphens: in "1.0.0+a-b" the dash belongs to
    // the build and starts no pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const auto build = text.substr(plus + 1);
        for (const auto identifier : split_dots(build)) {
            if (!valid_identifier(identifier)) {
                return invalid();
            }
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; "1.0.0-alpha-beta.0.x" yields "alpha-beta", "0" and "x".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        for (const auto identifier : split_dots(text.substr(dash + 1))) {
            // The number itself is not kept. Parsing it refuses leading zeros, as in "01", which
            // compare_precedence needs for its comparison by length.
            std::uint64_t ignored = 0;
            if (!valid_identifier(identifier) ||
                (all_digits(identifier) && !parse_number(identifier, ignored))) {
                return invalid();
            }
            version.prerelease.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
        !parse_number(core[2], version.patch)) {
        return invalid();
    }
    return version;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    // Compares instead of subtracting, because the parts are unsigned and 1 - 2 would wrap to a
    // huge number.
    const auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = three_way(a.major, b.major); c != 0) {
        return c;
    }
    if (int c = three_way(a.minor, b.minor); c != 0) {
        return c;
    }
    if (int c = three_way(a.patch, b.patch); c != 0) {
        return c;
    }
    // A version without pre-release ranks above the same version with one.
    if (a.prerelease.empty() || b.prerelease.empty()) {
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    }
    const auto count = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& x = a.prerelease[i];
        const auto& y = b.prerelease[i];
        const bool x_numeric = all_digits(x);
        const bool y_numeric = all_digits(y);
        // Length decides first: "11" has more digits than "2" and ranks above it, while plain text
        // order would put it below.
        if (x_numeric && y_numeric) {
            // Same-length digit strings without leading zeros compare like numbers.
            if (int c = three_way(x.size(), y.size()); c != 0) {
                return c;
            }
            if (int c = three_way(x.compare(y), 0); c != 0) {
                return c;
            }
        } else if (x_numeric != y_numeric) {
            return x_numeric ? -1 : 1; // numeric identifiers rank below alphanumeric ones
        } else if (int c = three_way(x.compare(y), 0); c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal here, so the longer list ranks higher: "alpha" is below
    // "alpha.1".
    return three_way(a.prerelease.size(), b.prerelease.size());
}

} // namespace brambledock::store
