/*
 * Exercises parse_strict_json through what a caller can observe: the accepted nesting depth, the
 * paths passed to the duplicate rule, the first duplicate reported and the kind and text of a
 * refusal. Depth texts are generated so that each limit is tried at its exact edge. The rule in
 * the duplicate test also records its calls, which ties the test to their order as well as their
 * content.
 */
#include "common/strict_json.h"

#include <gtest/gtest.h>

namespace brambledock {
namespace {

std::string nested(int depth, std::string_view open, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(StrictJson, DepthLimitCountsEveryOpenObjectAndArray) {
    struct Case {
        std::string text;
        int max_depth;
        bool accepted;
    };
    // Inner values are needed for objects: each opening {"a": is 5 characters, so replace at 64 *
    // 5 = 320 with length 0 inserts the 0 right after the last one. The mixed case holds 1 + 63 *
    // 2 = 127 levels.
    const Case cases[] = {
        {"1", 1, true},
        {"[]", 1, true},
        {"[[]]", 1, false},
        {nested(64, "[", "]"), 64, true},
        {nested(65, "[", "]"), 64, false},
        {nested(64, "{\"a\":", "}").replace(64 * 5, 0, "0"), 64, true},
        {nested(65, "{\"a\":", "}").replace(65 * 5, 0, "0"), 64, false},
        {"[" + nested(63, "{\"k\":[", "]}") + "]", 127, true},
        {nested(100000, "[", "]"), 64, false},
        {nested(100000, "[", ""), 64, false}, // never closed: refused for depth before the end
    };
    for (const auto& c : cases) {
        const auto parsed = parse_strict_json(c.text, every_member_counts, c.max_depth);
        EXPECT_EQ(parsed.ok(), c.accepted) << c.text.substr(0, 60) << " at " << c.max_depth;
        if (!parsed.ok() && !c.accepted) {
            EXPECT_EQ(parsed.error().kind, StrictJsonError::Kind::TooDeep);
            EXPECT_EQ(parsed.error().text, too_deep_text(c.max_depth));
        }
    }
}

TEST(StrictJson, DuplicatesAreCountedWhereTheRuleSaysAndPathsAreExact) {
    std::vector<JsonPath> seen;
    // Records the path even where it returns nothing, and gives "name" and "version" one counted
    // name at the root.
    const DuplicateRule top_level_only = [&](const JsonPath& path,
                                             std::string_view key) -> std::optional<std::string> {
        seen.push_back(path);
        if (path.empty())
            return std::string(key == "name" ? "version" : key);
        return std::nullopt;
    };
    auto parsed =
        parse_strict_json(R"({"o": {"x": [{"y": 1}], "x": 2}, "version": 1, "name": 2})", top_level_only);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->first_duplicate, "version");
    // A path stops at the enclosing object and leaves out the member's own key, so "y" is seen at
    // o, x, [].
    const std::vector<JsonPath> expected = {
        {}, {"o"}, {"o", "x", "[]"}, {"o"}, {}, {},
    };
    EXPECT_EQ(seen, expected);
    // nlohmann keeps the last of two equal keys; the caller decides whether that may stand.
    EXPECT_EQ(parsed->value.dump(), R"({"o":{"x":2},"version":1,"name":2})");

    // Each object counts afresh, so equal keys in sibling objects do not collide.
    EXPECT_FALSE(parse_strict_json(R"([{"a":1},{"a":2}])", every_member_counts)->first_duplicate);
    EXPECT_EQ(parse_strict_json(R"({"a":{"b":1,"b":2}})", every_member_counts)->first_duplicate, "b");
}

TEST(StrictJson, TextThatIsNotJsonIsRefusedWithTheParsersMessage) {
    // The last two are a string cut inside a UTF-8 sequence and a number too large for a double.
    for (const char* text : {"", "{", "{\"a\":1,}", "[1] 2", "{\"a\":\"\xC3\"}", "1e999"}) {
        const auto parsed = parse_strict_json(text, every_member_counts);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().kind, StrictJsonError::Kind::NotJson) << text;
        EXPECT_TRUE(parsed.error().text.starts_with("[json.exception.")) << parsed.error().text;
    }
}

} // namespace
} // namespace brambledock
