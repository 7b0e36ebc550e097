/*
 * Checks game records against a table of required members and puts ids into them. Validation walks
 * the table in order and stops at the first member that is missing, has the wrong type or lies
 * outside its range, so adding a row there is enough to demand a new member. Members outside the
 * table are ignored, except an optional id.
 */
#include "server/catalog/game_record.h"

#include <limits>
#include <string>
#include <string_view>

namespace brambledock::store {

namespace {

enum class Kind { Text, Number, TextList };

// Bounds of a number member, and the French text naming them.
struct Range {
    double low;
    double high;
    const char* expected;
};
constexpr double unbounded_limit = std::numeric_limits<double>::infinity();
// The default range: no number lies outside infinite bounds, so its empty text is never returned.
constexpr Range any_number_pattern{-unbounded_limit, unbounded_limit, ""};
constexpr Range not_negative_rule{0, unbounded_limit, "nombre positif ou nul attendu"};
constexpr Range fraction_format{0, 1, "nombre entre 0 et 1 attendu"};
constexpr Range percent_format{0, 100, "nombre entre 0 et 100 attendu"};

// The range is consulted for Number members and ignored for the other kinds.
struct Member {
    std::string_view name;
    Kind kind;
    Range range = any_number_pattern;
};

// In the order the interface builds a record.
constexpr Member record_members[] = {
    {"title", Kind::Text},
    {"genre", Kind::Text},
    {"tags", Kind::TextList},
    {"price", Kind::Number, not_negative_rule},
    {"discount", Kind::Number, fraction_format}, // 0.25 is 25 % off
    {"rating", Kind::Number, percent_format},
    {"size", Kind::Number, not_negative_rule},
    {"color", Kind::Text},
    {"emoji", Kind::Text},
    {"description", Kind::Text},
};

bool has_kind(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::Text:
        return value.is_string();
    case Kind::Number:
        return value.is_number();
    case Kind::TextList:
        if (!value.is_array()) {
            return false;
        }
        // An empty array passes as a list of texts; ["a", 1] fails because of its second element.
        for (const auto& element : value) {
            if (!element.is_string()) {
                return false;
            }
        }
        return true;
    }
    return false;
}

const char* expected(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return "texte attendu";
    case Kind::Number:
        return "nombre attendu";
    case Kind::TextList:
        return "liste de textes attendue";
    }
    return "";
}

} // namespace

Result<Ok> validate_game_record(const Json& record) {
    if (!record.is_object()) {
        return Error("Objet JSON attendu");
    }
    // A record without an id is accepted, but 1.5 or "3" as an id is refused.
    if (const auto id = record.find("id"); id != record.end() && !id->is_number_integer()) {
        return Error("Champ « id » : entier attendu");
    }
    for (const auto& member : record_members) {
        const auto found = record.find(std::string(member.name));
        if (found == record.end()) {
            return Error("Champ manquant : « " + std::string(member.name) + " »");
        }
        if (!has_kind(*found, member.kind)) {
            return Error("Champ « " + std::string(member.name) + " » : " + expected(member.kind));
        }
        if (member.kind == Kind::Number) {
            const auto value = found->get<double>();
            // Both bounds are inclusive: a discount of 0 or 1 passes, and 1.01 is refused with the
            // range's own text.
            if (value < member.range.low || value > member.range.high) {
                return Error("Champ « " + std::string(member.name) + " » : " + member.range.expected);
            }
        }
    }
    return Ok{};
}

// Taken by value, so the members can be moved out without touching the caller's record.
Json with_game_id(Json record, std::int64_t id) {
    if (record.contains("id")) {
        record["id"] = id;
        return record;
    }
    Json out = Json::object();
    // Json keeps insertion order, so the id has to go in before the others: {"title":"T"} with id
    // 7 becomes {"id":7,"title":"T"}.
    out["id"] = id;
    for (auto& member : record.items()) {
        out[member.key()] = std::move(member.value());
    }
    return out;
}

} // namespace brambledock::store
