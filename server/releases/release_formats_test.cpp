/*
 * Pins down what the release formats accept, refuse and report, mostly through tables of texts run
 * in a loop. The signature tests start from one well-formed text and spoil a single part of it, so
 * a failure points at one rule. A parser change that widens or narrows what publishing takes
 * should show up here, with the text concerned printed beside the failed check.
 */
#include "server/releases/release_formats.h"
#include "server/tests/signature_text.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(SemanticVersion, ReadsValidVersionsAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* normalised; // nullptr: refused
    };
    // The "vv" row shows that all leading v characters go, not just one. The last row has a major
    // number of twenty nines, more than 64 bits can hold, and must be refused rather than wrapped.
    const Case cases[] = {
        {"0.2.0", "0.2.0"},
        {"v1.2.3", "1.2.3"},
        {"vv1.2.3", "1.2.3"},
        {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.5"},
        {"1.0.0-alpha-beta.0.x", "1.0.0-alpha-beta.0.x"},
        {"1.0.0+001", "1.0.0+001"}, // build identifiers may have leading zeros
        {"1.2", nullptr},
        {"1.2.3.4", nullptr},
        {"01.2.3", nullptr},
        {"1.2.3-01", nullptr}, // numeric pre-release identifiers may not
        {"1.2.3-", nullptr},
        {"1.2.3-a..b", nullptr},
        {"1.2.3+", nullptr},
        {"1.2.3-é", nullptr},
        {"latest", nullptr},
        {"", nullptr},
        {"99999999999999999999.0.0", nullptr},
    };
    for (const auto& c : cases) {
        const auto version = parse_semantic_version(c.text);
        if (c.normalised) {
            // ASSERT, not EXPECT: the next line looks into the result, which must hold a version
            // by then.
            ASSERT_TRUE(version.ok()) << c.text;
            EXPECT_EQ(version->to_string(), c.normalised);
        } else {
            EXPECT_FALSE(version.ok()) << c.text;
        }
    }
}

TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
    // Covers lower-case t and z, a fraction, offsets on both sides of UTC, and 29 February 2000,
    // which exists because 2000 divides by 400.
    const char* accepted[] = {"2024-05-01T10:00:00Z", "2024-05-01t10:00:00z", "2024-02-29T23:59:59.123+02:00",
                              "2000-02-29T00:00:00-11:30"};
    // Each text breaks one rule, among them the space in place of T, the missing seconds, hour 24,
    // second 60, the missing offset, the dot without digits, the offset without a colon and the
    // trailing space.
    const char* refused[] = {"2024-05-01",
                             "2024-05-01 10:00:00Z",
                             "2024-05-01T10:00Z",
                             "2023-02-29T00:00:00Z",
                             "2024-04-31T00:00:00Z",
                             "2024-13-01T00:00:00Z",
                             "2024-05-01T24:00:00Z",
                             "2024-05-01T10:00:60Z",
                             "2024-05-01T10:00:00",
                             "2024-05-01T10:00:00.Z",
                             "2024-05-01T10:00:00+0200",
                             "2024-05-01T10:00:00Z ",
                             "tomorrow"};
    for (const auto* text : accepted) {
        EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
    }
    for (const auto* text : refused) {
        EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
    }
}

TEST(Rfc3339, FormatsUtc) {
    EXPECT_EQ(format_rfc3339_utc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(1714557600), "2024-05-01T10:00:00Z");
    // 1709164800 is exactly 19782 days, so midnight. Feeding the formatter's output back to the
    // checker makes the two agree on the leap day.
    EXPECT_TRUE(is_rfc3339_date_time(format_rfc3339_utc(1709164800))); // 2024-02-29
}

using testing::base64;

// Takes the algorithm first, while the helper it calls takes the trusted comment first; both are
// strings, so a mix-up would still compile.
std::string
signature_text(const std::string& algorithm = "ED",
               const std::string& trusted = "timestamp:1714557600\tfile:app.AppImage\tversion:0.2.0") {
    return testing::well_formed_signature_text(trusted, algorithm);
}

TEST(MinisignSignature, ReadsTheFourLines) {
    const auto signature = parse_minisign_signature(signature_text());
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->record.algorithm[0], 'E');
    EXPECT_EQ(signature->record.key_id[0], 'k');
    EXPECT_EQ(signature->trusted_comment, "timestamp:1714557600\tfile:app.AppImage\tversion:0.2.0");
    EXPECT_EQ(signed_version(*signature), "0.2.0");
    // Both minisign marks must be read: "ED" for a prehashed file and "Ed" for the older form that
    // signs the file directly.
    EXPECT_TRUE(parse_minisign_signature(signature_text("Ed")).ok());
}

TEST(MinisignSignature, RefusesAnythingElse) {
    auto good = signature_text();
    // Returns `good` with one line exchanged, the index counting from 0.
    const auto replace_line = [&](int index, const std::string& line) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Collects only lines closed by a newline: "a\nb\n" yields "a" from 0 to 1 and "b" from 2
        // to 3, then the search from 4 finds nothing and ends the loop.
        for (std::size_t end; (end = good.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(good.substr(start, end - start));
        }
        lines[static_cast<std::size_t>(index)] = line;
        std::string text;
        for (const auto& l : lines) {
            text += l + "\n";
        }
        return text;
    };
    // In the three-line case the search starts before the final newline, so it finds the one that
    // ends line three and the cut drops line four. In the last case 64 bytes already encode to 88
    // characters with their padding, so one more "=" spoils the length.
    const std::string refused[] = {
        "",
        "not a signature at all",
        good.substr(0, good.rfind('\n', good.size() - 2)), // three lines
        good + "extra line\n",
        replace_line(0, "comment: x"),
        replace_line(1, base64(std::string(73, 'x'))),        // one byte short
        replace_line(1, base64("Xx" + std::string(72, 'x'))), // unknown algorithm
        replace_line(1, "!!!!"),
        replace_line(2, "untrusted comment: x"),
        replace_line(3, base64(std::string(63, 'g'))),
        replace_line(3, base64(std::string(64, 'g')) + "="),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(parse_minisign_signature(text).ok()) << text;
    }
}

TEST(MinisignSignature, NamesTheLineAtFault) {
    // 2 bytes of algorithm, 8 of key id and 64 of signature make the 74 that the second line must
    // hold.
    const std::string record = base64("ED" + std::string(8, 'k') + std::string(64, 's'));
    const std::string global = base64(std::string(64, 'g'));
    struct Case {
        std::string text;
        const char* error;
    };
    // Each text has a single fault, so the expected message does not depend on the order in which
    // the lines are checked.
    const Case cases[] = {
        {"untrusted comment: x\n" + record + "\n", "expected 4 lines, found 2"},
        {"comment: x\n" + record + "\ntrusted comment: t\n" + global,
         "the first line must start with \"untrusted comment: \""},
        {"untrusted comment: x\n!!!!\ntrusted comment: t\n" + global,
         "the second line must be the Base64 of 74 bytes"},
        {"untrusted comment: x\n" + record + "\ncomment: t\n" + global,
         "the third line must start with \"trusted comment: \""},
        {"untrusted comment: x\n" + record + "\ntrusted comment: t\n" + base64(std::string(63, 'g')),
         "the fourth line must be the Base64 of 64 bytes"},
        {"untrusted comment: x\n" + base64("Xx" + std::string(72, 'x')) + "\ntrusted comment: t\n" + global,
         "unknown signature algorithm"},
    };
    for (const auto& c : cases) {
        const auto signature = parse_minisign_signature(c.text);
        ASSERT_FALSE(signature.ok()) << c.text;
        // The prefix comes from parse_minisign_signature and the rest from the parser beneath it,
        // so rewording either one fails here.
        EXPECT_EQ(signature.error(), std::string("not a minisign signature: ") + c.error);
    }
}

TEST(MinisignSignature, SignedVersionIsTheFirstVersionField) {
    // value() needs a signature that parses, so these cases vary nothing but the trusted comment.
    const auto version_of = [](const std::string& trusted) {
        return signed_version(parse_minisign_signature(signature_text("ED", trusted)).value());
    };
    EXPECT_EQ(version_of("version:1.0.0"), "1.0.0");
    // The first of two version fields wins and keeps its "v", which parse_semantic_version drops
    // later.
    EXPECT_EQ(version_of("file:x\tversion:v2.0.0\tversion:3.0.0"), "v2.0.0");
    // "version:" inside another field does not count; it must open a field of its own.
    EXPECT_EQ(version_of("timestamp:1\tfile:version:9.9.9"), std::nullopt);
    EXPECT_EQ(version_of("timestamp:1\tfile:app"), std::nullopt);
}

} // namespace
} // namespace brambledock::store
