/*
 * Turns a signature's trusted comment into a checked PackagePromise, and a promise back into a
 * comment. Reading has two stages: the comment is first split at blanks and the known fields are
 * collected as views into it, then required fields are checked for presence and each value is
 * converted and range-checked. The first problem found ends the reading with an error that names
 * the field. A separate lookup applies the same splitting rules to a single key of the caller's
 * choice.
 */
#include "release/package_promise.h"

#include "common/decimal.h"
#include "release/entry_path.h"
#include "release/formats/semver.h"

#include <algorithm>
#include <optional>

namespace brambledock::release {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// The collected values are views into `comment`; what goes into the promise is converted or
// copied, so the result does not depend on the comment's lifetime.
Result<PackagePromise> read_package_promise(std::string_view comment) {
    std::optional<std::string_view> game, version, launch, size, platform;
    while (!comment.empty()) {
        while (!comment.empty() && is_blank(comment.front())) {
            comment.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < comment.size() && !is_blank(comment[end])) {
            ++end;
        }
        const auto field = comment.substr(0, end);
        comment.remove_prefix(end);
        // Only the first colon separates key from value, so "launch:a:b" has the value "a:b". A
        // word without a colon is skipped.
        const auto colon = field.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto key = field.substr(0, colon);
        const auto value = field.substr(colon + 1);
        auto* slot = key == "game"             ? &game
                     : key == "version"        ? &version
                     : key == "launch"         ? &launch
                     : key == "installed_size" ? &size
                     : key == "platform"       ? &platform
                                               : nullptr;
        if (slot == nullptr) {
            continue;
        }
        // Tests whether the field was given, not whether it has text: "game: game:7" is refused as
        // a repeat too.
        if (*slot) {
            return Error("the trusted comment names " + std::string(key) + ": twice");
        }
        *slot = value;
    }
    // Presence is settled for the four required fields before a value is dereferenced below. The
    // platform is left out because it may be absent.
    for (const auto& [present, name] : {std::pair{game.has_value(), "game"},
                                        {version.has_value(), "version"},
                                        {launch.has_value(), "launch"},
                                        {size.has_value(), "installed_size"}}) {
        if (!present) {
            return Error(std::string("the trusted comment has no ") + name + ": field");
        }
    }
    PackagePromise promise;
    const auto id = read_decimal<std::uint64_t>(*game);
    // The upper bound keeps the cast to a signed 64-bit id from turning negative.
    if (!id || *id == 0 || *id > static_cast<std::uint64_t>(INT64_MAX)) {
        return Error("game: is not a game id: " + std::string(*game));
    }
    promise.game_id = static_cast<std::int64_t>(*id);
    const auto parsed = release::SemVer::parse(release::strip_leading_v(*version));
    if (!parsed) {
        return Error("version: is not a semantic version: " + std::string(*version));
    }
    // Stores the reprinted version instead of the text given, so "v1.2.0" and "1.2.0" make equal
    // promises.
    promise.version = parsed->to_string();
    auto path = normalised_entry_path(*launch);
    if (!path) {
        return Error("launch: " + path.error());
    }
    promise.launch = std::move(path).value();
    const auto bytes = read_decimal<std::uint64_t>(*size);
    if (!bytes || *bytes == 0 || *bytes > max_installed_size) {
        return Error("installed_size: is not a size in bytes from 1 to 2^40: " + std::string(*size));
    }
    promise.installed_size = *bytes;
    // An absent platform leaves the member empty, but "platform:" with nothing after it is
    // refused, because is_platform_name() rejects an empty name.
    if (platform) {
        if (!is_platform_name(*platform)) {
            return Error("platform: is not a platform name (like linux-x86_64): " + std::string(*platform));
        }
        promise.platform = std::string(*platform);
    }
    return promise;
}

// The result has three outcomes: an error for a repeated key, an empty optional when the key is
// absent, and otherwise a view into `comment`, which must outlive it.
Result<std::optional<std::string_view>> trusted_comment_field(std::string_view comment,
                                                              std::string_view key) {
    std::optional<std::string_view> found;
    while (!comment.empty()) {
        while (!comment.empty() && is_blank(comment.front())) {
            comment.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < comment.size() && !is_blank(comment[end])) {
            ++end;
        }
        const auto field = comment.substr(0, end);
        comment.remove_prefix(end);
        const auto colon = field.find(':');
        if (colon == std::string_view::npos || field.substr(0, colon) != key) {
            continue;
        }
        // The scan goes on after a match so that a second one is noticed, whatever its value.
        if (found) {
            return Error("the trusted comment names " + std::string(key) + ": twice");
        }
        found = field.substr(colon + 1);
    }
    return found;
}

bool is_platform_name(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The version, launch path and platform must hold no space or tab, since the reader ends a field
// at the first blank. An empty platform is left out entirely, because the reader refuses
// "platform:" without a value.
std::string package_promise_comment(const PackagePromise& promise) {
    return "game:" + std::to_string(promise.game_id) + " version:" + promise.version +
           " launch:" + promise.launch + " installed_size:" + std::to_string(promise.installed_size) +
           (promise.platform.empty() ? "" : " platform:" + promise.platform);
}

} // namespace brambledock::release
