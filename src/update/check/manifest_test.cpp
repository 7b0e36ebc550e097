/*
 * Checks the manifest reader and the platform choice through literal JSON bodies. The read helper
 * chains the two reading steps, so most cases see only a finished manifest or an error text.
 * Faults and selections are tables of cases run by one loop each, and the failing body or the
 * compared texts identify the row that broke. The exact wording of many errors is part of what is
 * tested, so changing a message in the reader means changing it here.
 */
#include "test_support/expected_text.h"
#include "update/check/manifest.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

// The two builds differ only in the last field, the installer kind. An empty kind gives one
// fallback key, linux-x86_64, while "deb" puts linux-x86_64-deb in front of it.
const BuildInfo linux_build{"BrambleDock", "0.1.1", "linux", "x86_64", ""};
const BuildInfo deb_build{"BrambleDock", "0.1.1", "linux", "x86_64", "deb"};

// The "not JSON: " prefix keeps a parse failure distinct from a manifest fault, so a case with a
// mistyped body cannot pass by matching a reader's message.
Result<UpdateManifest> read(std::string_view body) {
    auto json = parse_manifest_json(body);
    if (!json)
        return Error{"not JSON: " + json.error()};
    return read_manifest(json.value());
}

TEST(Manifest, ReadsBothForms) {
    // Covers the table form together with the tolerated extras: a leading "v" that is dropped,
    // text outside ASCII that is kept byte for byte, and an unknown member holding an array.
    auto table = read(R"({"version": "v0.2.0", "notes": "Nouveautés", "pub_date": "2024-05-01T10:00:00Z",
        "platforms": {"linux-x86_64": {"url": "https://s.example/a", "signature": "c2ln"}}, "extra": [1, 2]})");
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->version.to_string(), "0.2.0");
    EXPECT_EQ(table->notes, "Nouveautés");
    ASSERT_TRUE(table->pub_date);
    EXPECT_EQ(release::format_rfc3339(*table->pub_date).value(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(table->platforms->at("linux-x86_64"), (PlatformEntry{"https://s.example/a", "c2ln"}));

    // Covers the single form with "name" in place of "version". The null members must read as
    // absent, and a null "platforms" must lead to the top-level url and signature.
    auto single = read(R"({"name": "0.2.0", "notes": null, "pub_date": null, "platforms": null,
        "url": "https://s.example/b", "signature": "c2ln"})");
    ASSERT_TRUE(single.ok()) << single.error();
    EXPECT_FALSE(single->notes);
    EXPECT_FALSE(single->pub_date);
    EXPECT_EQ(single->every_platform, (PlatformEntry{"https://s.example/b", "c2ln"}));
}

TEST(Manifest, FaultsAndTheirTexts) {
    struct Case {
        const char* body;
        const char* text; // the whole text, or its start when it ends in "…"
    };
    // Rows that have a fault in a platform entry expect "missing field", while the same fault at
    // the top level expects "was not set on the updater response". The windows-x86_64 row shows
    // that an incomplete entry is refused although a complete linux-x86_64 entry stands beside it.
    const Case cases[] = {
        {R"({"version": "0.2.0"})", "the `url` field was not set on the updater response"},
        {R"({"version": "0.2.0", "url": "https://s.example/b"})",
         "the `signature` field was not set on the updater response"},
        {R"({"notes": "x", "url": "https://s.example/b", "signature": "s"})", "missing field `version`"},
        {R"({"version": "0.2.0", "version": "0.3.0", "url": "https://s.example/b", "signature": "s"})",
         "duplicate field `version`"},
        {R"({"version": "0.2.0", "name": "0.3.0", "url": "https://s.example/b", "signature": "s"})",
         "duplicate field `version`"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://s.example/a", "url": "https://s.example/b", "signature": "s"}}})",
         "duplicate field `url`"},
        {R"({"version": "0.2.0", "platforms": {"a": {"url": "https://s.example/a", "signature": "s"}, "a": {"url": "https://s.example/a", "signature": "s"}}})",
         "duplicate field `a`"},
        {R"({"version": "0.2.0", "platforms": {"windows-x86_64": {"signature": "s"}, "linux-x86_64": {"url": "https://s.example/a", "signature": "s"}}})",
         "missing field `url`"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://s.example/a"}}})",
         "missing field `signature`"},
        {R"({"version": "0.2.0", "pub_date": "2024-05-01", "url": "https://s.example/b", "signature": "s"})",
         "invalid value for `pub_date`: …"},
        {R"({"version": "0.2.0", "pub_date": "soon", "url": "https://s.example/b", "signature": "s"})",
         "invalid value for `pub_date`: …"},
        {R"({"version": "0.2", "url": "https://s.example/b", "signature": "s"})", "…"},
        {R"({"version": 2, "url": "https://s.example/b", "signature": "s"})", "invalid type for `version`…"},
        {R"({"version": "0.2.0", "url": "not a url", "signature": "s"})", "invalid value for `url`: …"},
        {R"(["0.2.0"])", "invalid type…"},
    };
    for (const auto& test : cases) {
        // The JSON-level faults and the manifest-level ones go through the same helper, so every
        // body here must fail somewhere along the way.
        auto manifest = read(test.body);
        ASSERT_FALSE(manifest.ok()) << test.body;
        const std::string_view expected = test.text;
        EXPECT_TRUE(test_support::matches_expected_text(manifest.error(), expected)) << test.body;
        // A beginning stands for a text with details after it.
        if (expected.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8 and is subtracted to get the length of the
            // beginning. "invalid type…" has 15 bytes, so the message must be longer than 12; for
            // "…" alone it only has to be non-empty.
            EXPECT_GT(manifest.error().size(), expected.size() - std::string_view("…").size()) << test.body;
        }
    }
}

// The repeated "k" lies under "extra", where the key callback returns nullopt. If that callback
// counted every member, this otherwise valid manifest would be refused.
TEST(Manifest, DuplicatesOutsideItsOwnMembersDoNotMatter) {
    auto manifest = read(R"({"version": "0.2.0", "url": "https://s.example/b", "signature": "s",
        "extra": {"k": 1, "k": 2}})");
    EXPECT_TRUE(manifest.ok()) << manifest.error();
}

// An HTML maintenance page and an empty body must fail in the parsing step itself, before
// read_manifest is ever called.
TEST(Manifest, NotJsonIsADecodingError) {
    EXPECT_FALSE(parse_manifest_json("<html><body>Maintenance</body></html>").ok());
    EXPECT_FALSE(parse_manifest_json("").ok());
}

TEST(PlatformSelection, PicksTheFirstKeyPresent) {
    // The plain key sorts before the deb key in the manifest's map, so the deb build getting the
    // deb address proves that the build's preference decides and not the table's order.
    const std::string both = R"({"version": "0.2.0", "platforms": {
        "linux-x86_64": {"url": "https://s.example/plain", "signature": "s"},
        "linux-x86_64-deb": {"url": "https://s.example/deb", "signature": "s"},
        "windows-x86_64": {"url": "https://s.example/win", "signature": "s"}}})";
    const std::string plain_only = R"({"version": "0.2.0", "platforms": {
        "linux-x86_64": {"url": "https://s.example/plain", "signature": "s"}}})";
    const std::string windows_only = R"({"version": "0.2.0", "platforms": {
        "windows-x86_64": {"url": "https://s.example/win", "signature": "s"}}})";
    const std::string single = R"({"version": "0.2.0", "url": "https://s.example/any", "signature": "s"})";

    // Bodies and builds are held by pointer to the constants above, which outlive the table. The
    // last field is an address when the selection succeeds and the full error text when it fails.
    struct Case {
        const std::string* body;
        const BuildInfo* build;
        std::optional<std::string> target;
        const char* url_or_error;
    };
    // The rows with a target show that a named platform has no fallback: darwin-aarch64 fails
    // outright. With the single form even the target "anything" gets the one entry.
    const Case cases[] = {
        {&both, &deb_build, std::nullopt, "https://s.example/deb"},
        {&both, &linux_build, std::nullopt, "https://s.example/plain"},
        {&plain_only, &deb_build, std::nullopt, "https://s.example/plain"},
        {&both, &linux_build, "windows-x86_64", "https://s.example/win"},
        {&single, &deb_build, std::nullopt, "https://s.example/any"},
        {&single, &linux_build, "anything", "https://s.example/any"},
        {&windows_only, &linux_build, std::nullopt,
         R"(None of the fallback platforms `["linux-x86_64"]` were found in the response `platforms` object)"},
        {&windows_only, &deb_build, std::nullopt,
         R"(None of the fallback platforms `["linux-x86_64-deb", "linux-x86_64"]` were found in the response `platforms` object)"},
        {&windows_only, &linux_build, "darwin-aarch64",
         "the platform `darwin-aarch64` was not found in the response `platforms` object"},
    };
    for (const auto& test : cases) {
        auto manifest = read(*test.body);
        ASSERT_TRUE(manifest.ok()) << manifest.error();
        auto entry = select_platform(manifest.value(), test.target, *test.build);
        // Folding success and failure into one string lets the same comparison serve both kinds of
        // row, and an unexpected error shows up as its own text.
        EXPECT_EQ(entry.ok() ? entry->url : entry.error(), test.url_or_error);
    }
}

} // namespace
} // namespace brambledock::update
