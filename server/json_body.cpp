/*
 * Parses JSON text into a Result, refusing two things the parser alone would let through: nesting
 * beyond kMaxJsonDepth and a key repeated within one object. StrictnessCheck runs as the parser's
 * callback and throws Refusal to stop early; parse_json_body turns that, or the parser's own
 * exception, into an Error.
 */
#include "json_body.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brambledock::store {

namespace {

struct Refusal {
    std::string text;
};

// Tracks the keys of each open object (nullopt for an array) while the parser runs.
class StrictnessCheck {
public:
    bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth > kMaxJsonDepth) {
            throw Refusal{"JSON trop imbriqué"};
        }
        switch (event) {
        case Event::object_start:
            m_open.emplace_back(std::set<std::string>{});
            break;
        case Event::array_start:
            m_open.emplace_back(std::nullopt);
            break;
        case Event::object_end:
        case Event::array_end:
            if (!m_open.empty()) {
                m_open.pop_back();
            }
            break;
        case Event::key:
            // Only the innermost open object counts: {"a":{"a":1}} passes, while the second key of
            // {"a":1,"a":2} fails the insert.
            if (!m_open.empty() && m_open.back() &&
                !m_open.back()->insert(parsed.get<std::string>()).second) {
                throw Refusal{"JSON invalide : clé « " + parsed.get<std::string>() + " » en double"};
            }
            break;
        case Event::value:
            break;
        }
        // True keeps the value in the result; false would drop it.
        return true;
    }

private:
    std::vector<std::optional<std::set<std::string>>> m_open;
};

} // namespace

Result<Json> parse_json_body(std::string_view text) {
    StrictnessCheck check;
    try {
        return Json::parse(text.begin(), text.end(), std::ref(check));
    } catch (const Refusal& refusal) {
        return Error(refusal.text);
    } catch (const Json::exception&) {
        return Error("JSON invalide");
    }
}

} // namespace brambledock::store
