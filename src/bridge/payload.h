// What travels between page and host: a JSON value or raw bytes.
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brambledock::bridge {

// Objects keep their members in the order they were written or received: an answer that
// passes on a document from elsewhere (the update manifest) passes it on as it came.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A command's answer or a channel message. JSON reaches the page as a value, raw bytes
// as an ArrayBuffer.
class Payload {
public:
    Payload() : m_value(Json(nullptr)) {}
    // Anything that makes a JSON value (nullptr, texts, numbers, Json objects…) is one, so
    // a command can `return "text";` or `return nullptr;`. Raw bytes must be asked for.
    template <class T>
    requires(std::constructible_from<Json, T> && !std::same_as<std::remove_cvref_t<T>, Payload> &&
             !std::same_as<std::remove_cvref_t<T>, Bytes>) Payload(T&& value)
        : m_value(std::in_place_type<Json>, std::forward<T>(value)) {}
    explicit Payload(Bytes bytes) : m_value(std::move(bytes)) {}

    [[nodiscard]] bool is_bytes() const { return std::holds_alternative<Bytes>(m_value); }
    [[nodiscard]] const Json& json() const { return std::get<Json>(m_value); }
    [[nodiscard]] const Bytes& bytes() const { return std::get<Bytes>(m_value); }

private:
    std::variant<Json, Bytes> m_value;
};

} // namespace brambledock::bridge
