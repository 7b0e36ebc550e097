/*
 * Turns the endpoint's answer into a checked manifest and picks one download from it. The steps
 * run in order: parse_manifest_json yields JSON plus the first duplicate that matters,
 * read_manifest rejects duplicates and wrong types and fills the manifest, and select_platform
 * chooses an entry. A manifest that was read successfully holds either a platform table or a
 * single entry for every platform, and the selection relies on that. The first fault found ends
 * the reading with its text.
 */
#include "update/check/manifest.h"

#include "update/delivery_names.h"

namespace brambledock::update {
namespace {

using Json = nlohmann::ordered_json;

// Keeps three outcomes apart: an error for a wrong type, an empty optional for a member that is
// absent or null, and the text otherwise. Callers therefore test the Result first and the optional
// inside it second. An empty string counts as present.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>{};
    if (!found->is_string())
        return Error{"invalid type for `" + std::string(key) + "`: expected a string"};
    return std::optional<std::string>{found->get<std::string>()};
}

std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

std::string field_not_set(std::string_view field) {
    return "the `" + std::string(field) + "` field was not set on the updater response";
}

// The "url" and "signature" of `object`, whether a platform's entry or the whole manifest;
// the two say differently that a field is absent.
Result<PlatformEntry> read_download(const Json& object, std::string (*missing)(std::string_view field)) {
    auto url = optional_text(object, "url");
    if (!url)
        return Error{url.error()};
    if (!url.value())
        return Error{missing("url")};
    auto signature = optional_text(object, "signature");
    if (!signature)
        return Error{signature.error()};
    if (!signature.value())
        return Error{missing("signature")};
    // The address is parsed only after both members are known to be there, so a missing signature
    // is reported ahead of a malformed address. The normalised text is what gets stored, not the
    // text as served.
    auto normalised = parse_absolute_url(**url);
    if (!normalised)
        return Error{"invalid value for `url`: " + normalised.error()};
    return PlatformEntry{std::move(normalised->text), **signature};
}

Result<PlatformEntry> read_entry(const std::string& key, const Json& value) {
    if (!value.is_object())
        return Error{"invalid type for platform `" + key + "`: expected an object"};
    return read_download(value, missing_field);
}

std::string quoted_list(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i ? ", \"" : "\"") + keys[i] + "\"";
    return text + "]";
}

} // namespace

Result<StrictJson> parse_manifest_json(std::string_view body) {
    // "name" is the second spelling of "version", so the two count as one member.
    auto parsed =
        parse_strict_json(body, [](const JsonPath& path, std::string_view key) -> std::optional<std::string> {
            // Returning a name makes the member count towards duplicates under that name; nullopt
            // leaves it out. With both "version" and "name" at the top level, the second one is
            // reported as a duplicate of `version`.
            if (path.empty())
                return std::string(key == "name" ? "version" : key);
            // The platform table and each of its entries.
            if (path.size() <= 2 && path[0] == "platforms")
                return std::string(key);
            return std::nullopt;
        });
    if (!parsed)
        return Error{parsed.error().text};
    return std::move(parsed).value();
}

Result<UpdateManifest> read_manifest(const StrictJson& json) {
    // Duplicates come out of the parser as data, not as a parse failure, so they have to be
    // refused here before any member is looked up.
    if (json.first_duplicate)
        return Error{"duplicate field `" + *json.first_duplicate + "`"};
    const auto& object = json.value;
    if (!object.is_object())
        return Error{"invalid type: expected the release manifest to be a JSON object"};

    UpdateManifest manifest;
    auto version = object.find("version");
    if (version == object.end())
        version = object.find("name");
    if (version == object.end())
        return Error{"missing field `version`"};
    if (!version->is_string())
        return Error{"invalid type for `version`: expected a string"};
    auto parsed_version = release::SemVer::parse(release::strip_leading_v(version->get<std::string>()));
    if (!parsed_version)
        return Error{parsed_version.error()};
    manifest.version = std::move(parsed_version).value();

    auto notes = optional_text(object, "notes");
    if (!notes)
        return Error{notes.error()};
    manifest.notes = std::move(notes).value();

    auto pub_date = optional_text(object, "pub_date");
    if (!pub_date)
        return Error{pub_date.error()};
    if (pub_date.value()) {
        auto date = release::DateTime::parse_rfc3339(**pub_date);
        if (!date)
            return Error{"invalid value for `pub_date`: " + date.error()};
        manifest.pub_date = date.value();
    }

    const auto platforms = object.find("platforms");
    if (platforms != object.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return Error{"invalid type for `platforms`: expected an object"};
        std::map<std::string, PlatformEntry> entries;
        // One faulty entry fails the whole manifest, even when it belongs to a platform this build
        // would never choose.
        for (const auto& [key, value] : platforms->items()) {
            auto entry = read_entry(key, value);
            if (!entry)
                return Error{entry.error()};
            entries.emplace(key, std::move(entry).value());
        }
        // An empty table is still a table: with "platforms": {} the top-level url and signature
        // are not consulted, and the selection later finds no key.
        manifest.platforms = std::move(entries);
        return manifest;
    }

    auto entry = read_download(object, field_not_set);
    if (!entry)
        return Error{entry.error()};
    manifest.every_platform = std::move(entry).value();
    return manifest;
}

Result<PlatformEntry> select_platform(const UpdateManifest& manifest,
                                      const std::optional<std::string>& target, const BuildInfo& build) {
    // A single entry wins over everything else, including a target named by the caller, which is
    // not checked against anything.
    if (manifest.every_platform)
        return *manifest.every_platform;
    // Dereferenced without a test because read_manifest sets the table whenever it leaves
    // every_platform empty. A manifest built in another way must keep to that.
    const auto& platforms = *manifest.platforms;
    if (target) {
        const auto found = platforms.find(*target);
        if (found == platforms.end())
            return Error{"the platform `" + *target + "` was not found in the response `platforms` object"};
        return found->second;
    }
    // The order of the build's keys decides, not the order of the table. A deb build on linux
    // x86_64 tries linux-x86_64-deb first and then linux-x86_64.
    const auto keys = build.fallback_platform_keys();
    for (const auto& key : keys) {
        if (const auto found = platforms.find(key); found != platforms.end())
            return found->second;
    }
    return Error{"None of the fallback platforms `" + quoted_list(keys) +
                 "` were found in the response `platforms` object"};
}

} // namespace brambledock::update
