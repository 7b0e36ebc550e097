/*
 * Turns the updater's JSON text, or a store address fixed by the build, into one UpdaterSettings
 * value. Both ways add endpoints through add_endpoint, which judges a URL by the switches already
 * in the settings, so those must be filled in first. Keys are brought to one spelling twice: while
 * parsing, to find duplicates, and again in members(), to look them up. The readers overwrite a
 * default only when their key is present, and the first fault ends the reading with an Error.
 */
#include "update/settings.h"

#include "common/strict_json.h"
#include "update/delivery_names.h"

#include <map>

namespace brambledock::update {
namespace {

using Json = nlohmann::ordered_json;

// Second spellings, mapped to the name the rest of this file reads.
const std::map<std::string, std::string, std::less<>>& aliases() {
    // A new key of several words needs a row here, or its kebab spelling is ignored as unknown.
    // std::less<> lets canonical() search with a string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"require-signed-version", "requireSignedVersion"},
        {"allow-downgrades", "allowDowngrades"},
        {"dangerous-insecure-transport-protocol", "dangerousInsecureTransportProtocol"},
        {"dangerous-accept-invalid-certs", "dangerousAcceptInvalidCerts"},
        {"dangerous-accept-invalid-hostnames", "dangerousAcceptInvalidHostnames"},
        {"install-mode", "installMode"},
        {"installer-args", "installerArgs"},
        {"stall-limit-seconds", "stallLimitSeconds"},
        {"zip-max-entries", "zipMaxEntries"},
        {"zip-max-bytes", "zipMaxBytes"},
    };
    return table;
}

// A key without a row, known or not, comes back unchanged.
std::string canonical(std::string_view key) {
    const auto found = aliases().find(key);
    return found == aliases().end() ? std::string(key) : found->second;
}

// The object's members under their canonical names (duplicates were refused already).
std::map<std::string, const Json*> members(const Json& object) {
    // Holds pointers into `object`, not copies, so the parsed document must outlive the map.
    // emplace would silently keep the first of two spellings, which is why duplicates have to be
    // refused before this runs.
    std::map<std::string, const Json*> result;
    for (const auto& [key, value] : object.items())
        result.emplace(canonical(key), &value);
    return result;
}

// An absent key is a success that leaves `out` at its default; a null is present but not a
// boolean, so it is refused.
Result<Ok> read_bool(const std::map<std::string, const Json*>& object, const std::string& key, bool& out) {
    const auto found = object.find(key);
    if (found == object.end())
        return Ok{};
    if (!found->second->is_boolean())
        return Error{"invalid type for `" + key + "`: expected a boolean"};
    out = found->second->get<bool>();
    return Ok{};
}

Result<std::vector<std::string>> read_texts(const Json& value, const std::string& key) {
    if (!value.is_array())
        return Error{"invalid type for `" + key + "`: expected a list of texts"};
    std::vector<std::string> texts;
    // One item of another type refuses the whole list; an empty list is accepted.
    for (const auto& item : value) {
        if (!item.is_string())
            return Error{"invalid type for `" + key + "`: expected a list of texts"};
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<WindowsSettings> read_windows(const Json& value) {
    if (!value.is_object())
        return Error{"invalid type for `windows`: expected an object"};
    // Starts from the struct's defaults, so an empty object gives Passive and no installer
    // arguments.
    WindowsSettings windows;
    const auto object = members(value);
    if (const auto mode = object.find("installMode"); mode != object.end()) {
        static const std::map<std::string, InstallMode, std::less<>> modes = {
            {"basicUi", InstallMode::BasicUi},
            {"quiet", InstallMode::Quiet},
            {"passive", InstallMode::Passive}};
        // A value that is not a string takes the same path as an unknown name, so both get the
        // error below. Matching is exact: `Quiet` is refused.
        const auto known =
            mode->second->is_string() ? modes.find(mode->second->get<std::string>()) : modes.end();
        if (known == modes.end())
            return Error{"invalid value for `installMode`: " + mode->second->dump() +
                         ", expected one of `basicUi`, `quiet`, `passive`"};
        windows.install_mode = known->second;
    }
    if (const auto args = object.find("installerArgs"); args != object.end()) {
        auto texts = read_texts(*args->second, "installerArgs");
        if (!texts)
            return Error{texts.error()};
        windows.installer_args = std::move(texts).value();
    }
    return windows;
}

// A positive number of seconds, at most a day (fractions allowed, for tests).
Result<Ok> read_stall_limit(const std::map<std::string, const Json*>& object,
                            std::chrono::milliseconds& out) {
    const auto found = object.find("stallLimitSeconds");
    if (found == object.end())
        return Ok{};
    const auto& value = *found->second;
    // The type test must come first, because get<double>() throws on a value that is not a number.
    if (!value.is_number() || value.get<double>() <= 0 || value.get<double>() > 86'400)
        return Error{
            "invalid value for `stallLimitSeconds`: expected a number of seconds above 0, at most 86400"};
    // The fraction of a millisecond is cut off, then raised to at least 1, so a tiny positive
    // value never becomes a limit of zero: 0.25 gives 250 ms, while 0.0004 gives 0.4, cut to 0 and
    // raised to 1.
    out =
        std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(value.get<double>() * 1000)));
    return Ok{};
}

// A whole number above 0.
Result<Ok> read_count(const std::map<std::string, const Json*>& object, const std::string& key,
                      std::uint64_t& out) {
    const auto found = object.find(key);
    if (found == object.end())
        return Ok{};
    const auto& value = *found->second;
    // A JSON number counts as unsigned only when written as a whole number without a minus sign,
    // so -3, 1.5 and even 3.0 are refused.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0)
        return Error{"invalid value for `" + key + "`: expected a whole number above 0"};
    out = value.get<std::uint64_t>();
    return Ok{};
}

// Checks and normalises one endpoint and adds it to the settings.
Result<Ok> add_endpoint(const std::string& text, UpdaterSettings& settings) {
    auto url = parse_absolute_url(text);
    if (!url)
        return Error{"invalid value for `endpoints`: " + url.error()};
    // The policy is built afresh from the settings as they stand now; a switch set after this call
    // would not count for this endpoint.
    if (!delivery::is_allowed_transport(url.value(), transport_policy(settings)))
        return Error{std::string(insecure_endpoint_text)};
    // Keeps the parser's normalised text, not the text as configured.
    settings.endpoints.push_back(url->text);
    return Ok{};
}

} // namespace

// Used for endpoints at start-up and by check_transport for later addresses, so both follow the
// same switches.
delivery::TransportPolicy transport_policy(const UpdaterSettings& settings) {
    return {.loopback_http = settings.loopback_http,
            .allow_insecure = settings.dangerous_insecure_transport_protocol,
            .max_bytes = 0,
            .stall_limit = settings.stall_limit};
}

Result<Ok> check_transport(const std::string& url, const UpdaterSettings& settings) {
    return delivery::check_transport(url, transport_policy(settings));
}

Result<UpdaterSettings> store_updater_settings(std::string_view store_url, std::string_view pubkey,
                                               LoopbackHttp loopback_http) {
    UpdaterSettings settings;
    settings.pubkey = std::string(pubkey);
    settings.require_signed_version = true;
    // Must precede add_endpoint, or a plain http loopback store would be judged by the default,
    // Refused.
    settings.loopback_http = loopback_http;
    if (auto added = add_endpoint(std::string(store_url) + "/api/updates.php", settings); !added)
        return Error{added.error()};
    return settings;
}

Result<UpdaterSettings> parse_updater_settings(std::string_view json_text, LoopbackHttp loopback_http) {
    // Duplicates count only at the root and directly inside `windows`, the two objects whose
    // members are read. Returning the canonical name makes `allow-downgrades` and
    // `allowDowngrades` collide; a repeat inside an unknown key's object is let through.
    auto parsed = parse_strict_json(
        json_text, [](const JsonPath& path, std::string_view key) -> std::optional<std::string> {
            if (path.empty() || (path.size() == 1 && path[0] == "windows"))
                return canonical(key);
            return std::nullopt;
        });
    if (!parsed)
        return Error{parsed.error().text};
    if (parsed->first_duplicate)
        return Error{"duplicate field `" + *parsed->first_duplicate + "`"};
    if (!parsed->value.is_object())
        return Error{"invalid type: expected an object"};

    UpdaterSettings settings;
    settings.loopback_http = loopback_http;
    // From here keys are looked up by name in a fixed order, so their order in the text does not
    // matter, except for which of several faults is reported.
    const auto object = members(parsed->value);
    // Each canonical name is paired with the address of the field it fills. The insecure transport
    // switch is among them, so this loop has to run before the endpoints are added.
    for (const auto& [key, target] :
         {std::pair{"requireSignedVersion", &settings.require_signed_version},
          std::pair{"allowDowngrades", &settings.allow_downgrades},
          std::pair{"dangerousInsecureTransportProtocol", &settings.dangerous_insecure_transport_protocol},
          std::pair{"dangerousAcceptInvalidCerts", &settings.dangerous_accept_invalid_certs},
          std::pair{"dangerousAcceptInvalidHostnames", &settings.dangerous_accept_invalid_hostnames}}) {
        if (auto read = read_bool(object, key, *target); !read)
            return Error{read.error()};
    }

    if (auto read = read_stall_limit(object, settings.stall_limit); !read)
        return Error{read.error()};
    if (auto read = read_count(object, "zipMaxEntries", settings.zip_limits.max_entries); !read)
        return Error{read.error()};
    if (auto read = read_count(object, "zipMaxBytes", settings.zip_limits.max_total_bytes); !read)
        return Error{read.error()};

    // The one required key; the others keep their defaults when absent.
    const auto pubkey = object.find("pubkey");
    if (pubkey == object.end())
        return Error{"missing field `pubkey`"};
    if (!pubkey->second->is_string())
        return Error{"invalid type for `pubkey`: expected a text"};
    settings.pubkey = pubkey->second->get<std::string>();

    // A null `windows` counts as absent, whereas a null for any other known key is an error.
    if (const auto windows = object.find("windows"); windows != object.end() && !windows->second->is_null()) {
        auto read = read_windows(*windows->second);
        if (!read)
            return Error{read.error()};
        settings.windows = std::move(read).value();
    }

    // Comes after the switches because add_endpoint consults them. Without the key, or with an
    // empty list, the settings are still valid and hold no endpoint.
    if (const auto endpoints = object.find("endpoints"); endpoints != object.end()) {
        auto texts = read_texts(*endpoints->second, "endpoints");
        if (!texts)
            return Error{"invalid type for `endpoints`: expected a list of URLs"};
        // A single bad address refuses the whole configuration, even after good ones.
        for (const auto& text : texts.value()) {
            if (auto added = add_endpoint(text, settings); !added)
                return Error{added.error()};
        }
    }
    return settings;
}

// The reason goes last and unaltered, after the place in the configuration where the fault lies.
std::string updater_settings_error(std::string_view reason) {
    return "invalid configuration of plugin `updater` (plugins > updater): " + std::string(reason);
}

} // namespace brambledock::update
