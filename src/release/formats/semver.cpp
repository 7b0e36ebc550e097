/*
 * Parses semantic versions, writes them back and decides which of two is newer. SemVer::parse cuts
 * the text at the first '+' and then at the first '-', reads three numbers from the front and
 * keeps the identifiers as text, so to_string gives back what was parsed. The comparisons build on
 * each other: compare_precedence leaves out build metadata, compare_with_build adds it to break
 * ties, and is_update relies on the latter unless downgrades are allowed.
 */
#include "release/formats/semver.h"

#include <algorithm>
#include <charconv>

namespace brambledock::release {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty check is needed because all_of is true for an empty range.
bool is_numeric(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    if (text.empty())
        return Error{"empty " + std::string(what) + " version number"};
    if (!is_numeric(text))
        return Error{"unexpected character in " + std::string(what) +
                     " version number: " + std::string(text)};
    // A single "0" passes and "01" does not, so a number has just one spelling.
    if (text.size() > 1 && text.front() == '0')
        return Error{"invalid leading zero in " + std::string(what) + " version number"};
    std::uint64_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text holds nothing but digits by now, so the failure left is overflow:
    // 18446744073709551615 is the largest value accepted.
    if (status != std::errc{} || end != text.data() + text.size())
        return Error{"value of " + std::string(what) + " version number exceeds u64::MAX"};
    return value;
}

// Splits at the dots and refuses empty pieces, so "", "a..b" and "a." fail. SemVer::parse sets the
// flag for pre-releases and not for build metadata: with it "01" is refused, while "0a" is a word
// and passes.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what,
                                                   bool numeric_without_leading_zero) {
    std::vector<std::string> identifiers;
    while (true) {
        const auto dot = text.find('.');
        const auto identifier = text.substr(0, dot);
        if (identifier.empty())
            return Error{"empty identifier segment in " + std::string(what)};
        if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char))
            return Error{"unexpected character in " + std::string(what) + ": " + std::string(identifier)};
        if (numeric_without_leading_zero && is_numeric(identifier) && identifier.size() > 1 &&
            identifier.front() == '0')
            return Error{"invalid leading zero in " + std::string(what) + " identifier"};
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return identifiers;
}

// Identifier order of semantic versioning: numbers numerically and below words, words in
// ASCII order, and a shorter list below a longer one it starts.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    const auto common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const bool a_numeric = is_numeric(a[i]);
        const bool b_numeric = is_numeric(b[i]);
        // Numbers are compared as text, so they may exceed 64 bits: "007" against "10" becomes "7"
        // against "10", and the shorter is less. For an identifier of zeros find_first_not_of
        // gives npos; min turns that into the size, since substr would throw on npos.
        if (a_numeric && b_numeric) {
            // Same length without leading zeros: text order is number order. Build metadata
            // may have leading zeros, so compare by value-significant length first.
            const auto a_digits =
                std::string_view(a[i]).substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
            const auto b_digits =
                std::string_view(b[i]).substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
            if (auto order = a_digits.size() <=> b_digits.size(); order != 0)
                return order;
            if (auto order = a_digits <=> b_digits; order != 0)
                return order;
            // Reached for equal values such as "01" and "1". Text order keeps them apart, so the
            // function returns equal only for identical lists.
            if (auto order = a[i] <=> b[i]; order != 0)
                return order;
        } else if (a_numeric != b_numeric) {
            return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto order = a[i] <=> b[i]; order != 0) {
            return order;
        }
    }
    return a.size() <=> b.size();
}

} // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    if (text.empty())
        return Error{"empty string, expected a semver version"};
    SemVer version;

    auto core = text;
    std::string_view build_text;
    std::string_view pre_text;
    // The flags tell "1.0.0" from "1.0.0+" and "1.0.0-", where the empty identifier list must be
    // refused.
    bool has_build = false;
    bool has_pre = false;
    // The '+' is cut first because build metadata may contain '-': "1.0.0+a-b" has no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        build_text = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        pre_text = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }

    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    static constexpr std::string_view names[] = {"major", "minor", "patch"};
    for (int i = 0; i < 3; ++i) {
        const auto dot = core.find('.');
        // "1.2" stops here with i = 1 and the error names the patch number as the missing one.
        if (i < 2 && dot == std::string_view::npos)
            return Error{"unexpected end of input while parsing " + std::string(names[i + 1]) +
                         " version number"};
        const auto piece = i < 2 ? core.substr(0, dot) : core;
        auto number = parse_number(piece, names[i]);
        if (!number)
            return Error{number.error()};
        *parts[i] = number.value();
        if (i < 2)
            core.remove_prefix(dot + 1);
    }

    if (has_pre) {
        auto identifiers = parse_identifiers(pre_text, "pre-release", true);
        if (!identifiers)
            return Error{identifiers.error()};
        version.pre_release = std::move(identifiers).value();
    }
    if (has_build) {
        auto identifiers = parse_identifiers(build_text, "build metadata", false);
        if (!identifiers)
            return Error{identifiers.error()};
        version.build = std::move(identifiers).value();
    }
    return version;
}

std::string SemVer::to_string() const {
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    auto append = [&text](char separator, const std::vector<std::string>& identifiers) {
        // An empty list adds nothing, not even its separator.
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            text += (i == 0 ? separator : '.') + identifiers[i];
    };
    append('-', pre_release);
    append('+', build);
    return text;
}

std::string_view strip_leading_v(std::string_view text) {
    // Removes a whole run of 'v', so "vv1.2.3" becomes "1.2.3". A capital 'V' stays, and
    // SemVer::parse would refuse it.
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    return text;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = a.major <=> b.major; order != 0)
        return order;
    if (auto order = a.minor <=> b.minor; order != 0)
        return order;
    if (auto order = a.patch <=> b.patch; order != 0)
        return order;
    // A release ranks above its own pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Here either both lists are empty, which compares as equal, or neither is.
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (auto order = compare_precedence(a, b); order != 0)
        return order;
    // A rebuild (with metadata) ranks above the plain version.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    // Numeric build identifiers compare by value, so 1.0.0+9 ranks below 1.0.0+10.
    return compare_identifiers(a.build, b.build);
}

bool is_update(const SemVer& release, const SemVer& running, AllowDowngrades allow) {
    // With downgrades allowed, a version that differs is enough, even an older one.
    if (allow == AllowDowngrades::Yes)
        return release != running;
    // Must be strictly greater, so the running version is no update to itself, while 1.0.0+1 does
    // update 1.0.0.
    return compare_with_build(release, running) == std::strong_ordering::greater;
}

} // namespace brambledock::release
