// The arguments of one call, decoded by name with the bridge's standard error texts.
#pragma once

#include "bridge/command_error.h"
#include "bridge/payload.h"

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::bridge {

// A call carries one JSON object of named arguments, or raw bytes when the page passed
// a byte buffer. Decoding failures throw CommandError with the texts the page expects:
//   invalid args `name` for command `greet`: command greet missing required key name
//   invalid args `name` for command `greet`: type must be string, but is number
// Any type nlohmann/json can convert works, including structs with their own from_json.
class Arguments {
public:
    // `command` is the short name (after the bar for plug-in commands): the texts use it.
    Arguments(std::string command, Json body) : m_command(std::move(command)), m_json(std::move(body)) {}
    Arguments(std::string command, Bytes raw)
        : m_command(std::move(command)), m_raw(std::move(raw)), m_is_raw(true) {}

    [[nodiscard]] const std::string& command() const { return m_command; }
    [[nodiscard]] bool is_raw() const { return m_is_raw; }
    // The whole JSON body (null when the call carried raw bytes).
    [[nodiscard]] const Json& json() const { return m_json; }
    // The raw body; a JSON array of byte values is accepted too, since the page's
    // fallback transport can only send JSON.
    [[nodiscard]] Bytes raw_bytes() const;

    // Present and not null.
    [[nodiscard]] bool has(std::string_view key) const;

    // A required argument: missing (or raw body) and mistyped values both throw.
    template <class T> [[nodiscard]] T get(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr)
            throw CommandError(missing_text(key));
        return convert<T>(key, *value);
    }

    // An optional argument: absent or null gives nullopt; a mistyped value still throws.
    template <class T> [[nodiscard]] std::optional<T> get_optional(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr || value->is_null())
            return std::nullopt;
        return convert<T>(key, *value);
    }

    // "invalid args `key` for command `cmd`: " — the start of every decoding error, for
    // commands that validate a value further and want the same form.
    [[nodiscard]] std::string error_prefix(std::string_view key) const;

private:
    [[nodiscard]] const Json* find(std::string_view key) const;
    [[nodiscard]] std::string missing_text(std::string_view key) const;
    [[nodiscard]] static std::string describe(const Json::exception& error);

    template <class T> T convert(std::string_view key, const Json& value) const {
        if constexpr (std::integral<T> && !std::same_as<T, bool>) {
            // nlohmann would silently truncate 1.5 or wrap 3000000000 into an int.
            if (!value.is_number_integer())
                throw CommandError(error_prefix(key) + "type must be integer, but is " + value.type_name());
            const bool fits =
                value.is_number_unsigned()
                    ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                    : in_signed_range<T>(value.get<std::int64_t>());
            if (!fits)
                throw CommandError(error_prefix(key) + "integer " + value.dump() + " is out of range");
            return value.get<T>();
        } else {
            try {
                return value.get<T>();
            } catch (const Json::exception& error) {
                throw CommandError(error_prefix(key) + describe(error));
            }
        }
    }

    template <class T> static bool in_signed_range(std::int64_t v) {
        if constexpr (std::is_signed_v<T>)
            return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
        else
            return v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max();
    }

    std::string m_command;
    Json m_json;
    Bytes m_raw;
    bool m_is_raw = false;
};

} // namespace brambledock::bridge
