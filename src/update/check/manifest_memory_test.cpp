// A hostile endpoint may answer the largest manifest the check accepts, nested as deep as it
// fits. Reading it must cost memory in proportion to its size, whatever the nesting: this
// binary counts every allocation (test_support/counting_allocator.cpp).
#include "test_support/counting_allocator.h"
#include "update/check/check.h"
#include "update/check/manifest.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

constexpr std::size_t mib = 1024 * 1024;

// `{"version":"0.2.0","url":"…","signature":"s","extra":` then `unit` repeated until the
// text is one byte short of the size limit, closed by `closing` repeated as often.
std::string deep_manifest(std::string_view unit, std::string_view closing) {
    std::string text = R"({"version":"0.2.0","url":"https://s.example/a","signature":"s","extra":)";
    const std::size_t room = max_manifest_bytes - 1 - text.size() - 1;
    const std::size_t count = room / (unit.size() + closing.size());
    text.reserve(max_manifest_bytes);
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    text += "0";
    for (std::size_t i = 0; i < count; ++i)
        text += closing;
    text += "}";
    return text;
}

TEST(ManifestMemory, SixteenMebibytesOfNestingStayUnderSixtyFourMebibytes) {
    struct Case {
        const char* shape;
        std::string unit, closing;
    };
    const Case cases[] = {
        {"arrays", "[", "]"},
        {"objects", R"({"a":)", "}"},
        {"objects with long keys", "{\"" + std::string(4096, 'k') + "\":", "}"},
        {"platform tables", R"({"platforms":)", "}"},
    };
    for (const auto& c : cases) {
        const auto body = deep_manifest(c.unit, c.closing);
        ASSERT_LT(body.size(), max_manifest_bytes);
        ASSERT_GT(body.size(), 16 * mib - 8 * 1024);
        test_support::reset_peak_heap_bytes();
        const auto before = test_support::live_heap_bytes();
        {
            auto json = parse_manifest_json(body);
            ASSERT_FALSE(json.ok()) << c.shape;
            EXPECT_EQ(json.error(), too_deep_text(default_max_json_depth)) << c.shape;
        }
        const auto used = test_support::peak_heap_bytes() - before;
        // The body itself is already counted in `before`; the parse adds little beyond it.
        EXPECT_LT(body.size() + used, 64 * mib) << c.shape << ": " << used / mib << " MiB";
    }
}

// Below the limit too the reader must not copy what it has read into every level: with no
// depth limit, a few thousand levels of long keys cost a small multiple of the text.
TEST(ManifestMemory, NestingCostsMemoryInProportionToTheTextWithoutTheDepthLimit) {
    std::string text;
    const std::string key(1024, 'k');
    constexpr int depth = 4000;
    for (int i = 0; i < depth; ++i)
        text += "{\"" + key + "\":";
    text += "0" + std::string(depth, '}');
    test_support::reset_peak_heap_bytes();
    const auto before = test_support::live_heap_bytes();
    {
        auto parsed = parse_strict_json(text, every_member_counts, depth);
        ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    }
    const auto used = test_support::peak_heap_bytes() - before;
    EXPECT_LT(used, 6 * text.size()) << used / mib << " MiB for " << text.size() / mib << " MiB of text";
}

} // namespace
} // namespace brambledock::update
