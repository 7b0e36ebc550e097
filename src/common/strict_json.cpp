/*
 * Parses JSON while a callback watches every object and array open and close. The watch stops the
 * parse when nesting passes the limit and notes the first repeated member that the caller's rule
 * counts. A repeat is no error here: it is returned beside the value for the caller to judge.
 */
#include "common/strict_json.h"

#include <set>

namespace brambledock {
namespace {

// Thrown from the callback to leave the parser at once; parse_strict_json catches it.
struct TooDeep {};

// What the parser's callback keeps while it runs. The path is one stack shared by all open
// levels (each level adds its own key), so nesting costs memory in proportion to the text;
// copying the path into every level made a deep document cost its depth squared.
class DuplicateWatch {
public:
    DuplicateWatch(const DuplicateRule& rule, int max_depth) : m_rule(rule), m_max_depth(max_depth) {}

    std::optional<std::string> first_duplicate;

    bool operator()(int, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            // Tested before the new level is added: with a limit of 2, "[[" passes and a third "["
            // throws.
            if (static_cast<int>(m_open.size()) >= m_max_depth)
                throw TooDeep{};
            // The outermost level adds nothing to the path. In {"a":[{"b":1}]} the rule sees "b"
            // with the path "a", "[]".
            if (!m_open.empty())
                m_path.push_back(m_open.back().is_object ? m_open.back().last_key : "[]");
            m_open.push_back({{}, {}, event == Event::object_start});
            break;
        case Event::key: {
            auto& level = m_open.back();
            level.last_key = parsed.get<std::string>();
            // The rule returns the name to count the key under, or nothing to ignore it. Names are
            // compared within one object only.
            if (auto counted = m_rule(m_path, level.last_key)) {
                if (!level.counted.insert(*counted).second && !first_duplicate)
                    first_duplicate = std::move(*counted);
            }
            break;
        }
        case Event::object_end:
        case Event::array_end:
            m_open.pop_back();
            // Mirrors the opening: the outermost level pushed no path entry, so none is removed
            // for it.
            if (!m_open.empty())
                m_path.pop_back();
            break;
        case Event::value:
            break;
        }
        // True keeps the value in the result; the watch never filters.
        return true;
    }

private:
    struct Level {
        std::set<std::string> counted;
        std::string last_key;
        bool is_object = false;
    };

    // A reference, so the rule must outlive the watch.
    const DuplicateRule& m_rule;
    int m_max_depth;
    std::vector<Level> m_open;
    JsonPath m_path;
};

} // namespace

std::optional<std::string> every_member_counts(const JsonPath&, std::string_view key) {
    return std::string(key);
}

std::string too_deep_text(int max_depth) {
    return "the JSON text nests objects and arrays deeper than " + std::to_string(max_depth) + " levels";
}

Result<StrictJson, StrictJsonError> parse_strict_json(std::string_view text, const DuplicateRule& rule,
                                                      int max_depth) {
    DuplicateWatch watch(rule, max_depth);
    try {
        // Passed by std::ref because the parser copies its callback, and a duplicate noted in a
        // copy would be lost.
        auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), std::ref(watch));
        return StrictJson{std::move(value), std::move(watch.first_duplicate)};
    } catch (const TooDeep&) {
        return Error{StrictJsonError{StrictJsonError::Kind::TooDeep, too_deep_text(max_depth)}};
    } catch (const nlohmann::ordered_json::exception& error) {
        return Error{StrictJsonError{StrictJsonError::Kind::NotJson, error.what()}};
    }
}

} // namespace brambledock
