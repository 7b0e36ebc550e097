/*
 * Parses JSON text once through nlohmann's parser callback and keeps a stack of the open objects
 * and arrays beside it, because the finished value no longer shows that a member was repeated.
 * Each key goes to the caller's rule with the path of its object, and the first repeated counted
 * name travels back with the value. A syntax error arrives as an exception and leaves as an Error.
 */
#include "update/strict_json.h"

#include <set>

namespace brambledock::update {

Result<StrictJson> parse_strict_json(std::string_view text, const DuplicateRule& rule) {
    struct Frame {
        JsonPath path;
        std::set<std::string> counted;
        std::string last_key;
        bool is_object = false;
    };
    std::vector<Frame> open;
    std::optional<std::string> duplicate;

    using Event = nlohmann::ordered_json::parse_event_t;
    auto observe = [&](int, Event event, nlohmann::ordered_json& parsed) {
        switch (event) {
        case Event::object_start:
        case Event::array_start: {
            JsonPath path;
            if (!open.empty()) {
                path = open.back().path;
                path.push_back(open.back().is_object ? open.back().last_key : "[]");
            }
            // A child's path is its parent's plus the key last read there: in {"a":[{"b":1}]} the
            // object holding b has the path "a", "[]".
            open.push_back({std::move(path), {}, {}, event == Event::object_start});
            break;
        }
        case Event::key: {
            auto& frame = open.back();
            frame.last_key = parsed.get<std::string>();
            if (auto counted = rule(frame.path, frame.last_key)) {
                // Counted names belong to one frame, so the same key in two sibling objects does
                // not collide.
                if (!frame.counted.insert(*counted).second && !duplicate)
                    duplicate = *counted;
            }
            break;
        }
        case Event::object_end:
        case Event::array_end:
            open.pop_back();
            break;
        case Event::value:
            break;
        }
        // False would make the parser drop the value.
        return true;
    };

    try {
        auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), observe);
        return StrictJson{std::move(value), std::move(duplicate)};
    } catch (const nlohmann::ordered_json::exception& error) {
        return Error{std::string(error.what())};
    }
}

} // namespace brambledock::update
