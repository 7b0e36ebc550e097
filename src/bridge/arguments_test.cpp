/*
 * Checks how Arguments decodes a call's body into typed values and pins the exact error texts that
 * result when it cannot. Failing lookups run as closures inside error_of, so a wrong text and a
 * missing throw both show up as a string mismatch. The first test works on a JSON object with one
 * key for each kind of trouble, the second on raw bytes and on JSON arrays standing in for them.
 */
#include "bridge/arguments.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

// Catches CommandError alone: an exception of another type escapes and fails the test instead of
// being compared as text.
std::string error_of(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const CommandError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Arguments, DecodingFailuresUseTheStandardTexts) {
    // 3000000000 is above the 32-bit signed maximum of 2147483647 but fits 64 bits, so the same
    // key serves the range error and the successful read below.
    const Arguments args("exit", Json{{"code", 0},
                                      {"big", 3000000000LL},
                                      {"negative", -1},
                                      {"fraction", 1.5},
                                      {"flag", "yes"},
                                      {"list", Json::array({"a", 1})},
                                      {"nothing", nullptr}});
    const std::string prefix = "invalid args `";
    struct Case {
        std::function<void()> decode;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[&] { (void)args.get<int>("missing"); },
         "invalid args `missing` for command `exit`: command exit missing required key missing"},
        {[&] { (void)args.get<std::int32_t>("big"); },
         "invalid args `big` for command `exit`: integer 3000000000 is out of range"},
        {[&] { (void)args.get<std::uint32_t>("negative"); },
         "invalid args `negative` for command `exit`: integer -1 is out of range"},
        {[&] { (void)args.get<int>("fraction"); },
         "invalid args `fraction` for command `exit`: type must be integer, but is number"},
        {[&] { (void)args.get<bool>("flag"); },
         "invalid args `flag` for command `exit`: type must be boolean, but is string"},
        {[&] { (void)args.get<std::vector<std::string>>("list"); },
         "invalid args `list` for command `exit`: type must be string, but is number"},
        {[&] { (void)args.get<std::string>("nothing"); },
         "invalid args `nothing` for command `exit`: type must be string, but is null"},
        {[&] { (void)args.get_optional<bool>("flag"); },
         "invalid args `flag` for command `exit`: type must be boolean, but is string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.decode), c.text);

    EXPECT_EQ(args.get<std::int32_t>("code"), 0);
    EXPECT_EQ(args.get<std::int64_t>("big"), 3000000000LL);
    EXPECT_EQ(args.get_optional<int>("missing"), std::nullopt);
    // For an optional lookup a null value counts as absent, while a value of the wrong type still
    // throws, as the "flag" case above shows.
    EXPECT_EQ(args.get_optional<std::string>("nothing"), std::nullopt);
}

TEST(Arguments, RawBodiesHaveNoKeysAndJsonByteArraysCountAsRaw) {
    const Arguments raw("upload", Bytes{1, 2, 3});
    EXPECT_EQ(raw.raw_bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(error_of([&] { (void)raw.get<std::string>("name"); }),
              "invalid args `name` for command `upload`: command upload missing required key name");

    // 0 and 255 are the two ends of the range that a JSON array element may have to count as a
    // byte.
    EXPECT_EQ(Arguments("upload", Json::array({0, 255})).raw_bytes(), (Bytes{0, 255}));
    // 256 and -1 lie just outside the byte range. The error names no key, because the body as a
    // whole is at fault.
    for (const auto& not_bytes : {Json::array({256}), Json::array({-1}), Json::array({"a"}), Json::object()})
        EXPECT_EQ(error_of([&] { (void)Arguments("upload", not_bytes).raw_bytes(); }),
                  "invalid args for command `upload`: expected raw bytes")
            << not_bytes;
}

} // namespace
} // namespace brambledock::bridge
