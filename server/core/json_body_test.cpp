/*
 * Checks parse_json_body from both sides: accepted documents, one of which must dump back byte for
 * byte, and a table of bodies that must each give an exact French error.
 */
#include "server/core/json_body.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(JsonBody, KeepsMemberOrderAndRefusesAmbiguousOrHostileInput) {
    // The keys z, a, m are out of alphabetical order, so a container that sorts its members would
    // fail the comparison.
    const auto kept = parse_json_body(R"({"z":1,"a":{"y":[1,{"b":2,"a":3}],"x":null},"m":"é"})");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->dump(), R"({"z":1,"a":{"y":[1,{"b":2,"a":3}],"x":null},"m":"é"})");

    struct Case {
        std::string text;
        const char* error;
    };
    const Case refused[] = {
        {"", "JSON invalide"},
        {"{\"a\":1,}", "JSON invalide"},
        {"{\"a\":1} trailing", "JSON invalide"},
        {"{\"a\":\"\xC3\"}", "JSON invalide"}, // not UTF-8
        {"{\"a\":1e999}", "JSON invalide"},    // no number JSON could write back
        {R"({"a":1,"a":2})", "JSON invalide : clé « a » en double"},
        {R"({"o":{"k":1,"k":1}})", "JSON invalide : clé « k » en double"},
        {std::string(200, '[') + std::string(200, ']'), "JSON trop imbriqué"},
        {std::string(100000, '[') + std::string(100000, ']'), "JSON trop imbriqué"},
    };
    for (const auto& c : refused) {
        const auto result = parse_json_body(c.text);
        // ASSERT stops before error() is read on a success; the message is cut to 40 characters
        // because the longest case has 200000.
        ASSERT_FALSE(result.ok()) << c.text.substr(0, 40);
        EXPECT_EQ(result.error(), c.error) << c.text.substr(0, 40);
    }
    // The same key in sibling objects is not a duplicate.
    EXPECT_TRUE(parse_json_body(R"([{"a":1},{"a":2}])").ok());
}

} // namespace
} // namespace brambledock::store
