/*
 * Checks the signature reader on texts built from filler bytes. They have the right form but are
 * no real signatures, which is enough because parsing verifies none. The refusal cases each damage
 * one good text, so that a single rule is at stake.
 */
#include "minisign_signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace brambledock::store {
namespace {

std::string base64_of(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length of libsodium includes the terminating zero, which must not stay in the
    // string.
    out.pop_back();
    return out;
}

// The defaults give a valid file: a record of 2 + 8 + 64 = 74 bytes and a global signature of 64.
std::string
signature_text(const std::string& algorithm = "ED",
               const std::string& trusted = "timestamp:1714557600\tfile:app.AppImage\tversion:0.2.0") {
    return "untrusted comment: signature from minisign secret key\n" +
           base64_of(algorithm + std::string(8, 'k') + std::string(64, 's')) +
           "\ntrusted comment: " + trusted + "\n" + base64_of(std::string(64, 'g')) + "\n";
}

TEST(MinisignSignature, ReadsTheFourLines) {
    const auto signature = parse_minisign_signature(signature_text());
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->record.algorithm[0], 'E');
    EXPECT_EQ(signature->record.key_id[0], 'k');
    EXPECT_EQ(signature->trusted_comment, "timestamp:1714557600\tfile:app.AppImage\tversion:0.2.0");
    EXPECT_EQ(signed_version(*signature), "0.2.0");
    EXPECT_TRUE(parse_minisign_signature(signature_text("Ed")).ok());
}

TEST(MinisignSignature, RefusesAnythingElse) {
    auto good = signature_text();
    // Rebuilds the good text with one line changed, counted from 0. The good text ends in a
    // newline, so the loop collects its last line too.
    const auto replace_line = [&](int index, const std::string& line) {
        std::vector<std::string> lines;
        std::size_t start = 0;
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
    // The unknown algorithm still makes 74 bytes, so the size check cannot be what refuses it. The
    // last case has one "=" beyond the correct padding. The three-line case searches from before
    // the final newline, to cut at the end of the third line.
    const std::string refused[] = {
        "",
        "not a signature at all",
        good.substr(0, good.rfind('\n', good.size() - 2)), // three lines
        good + "extra line\n",
        replace_line(0, "comment: x"),
        replace_line(1, base64_of(std::string(73, 'x'))),        // one byte short
        replace_line(1, base64_of("Xx" + std::string(72, 'x'))), // unknown algorithm
        replace_line(1, "!!!!"),
        replace_line(2, "untrusted comment: x"),
        replace_line(3, base64_of(std::string(63, 'g'))),
        replace_line(3, base64_of(std::string(64, 'g')) + "="),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(parse_minisign_signature(text).ok()) << text;
    }
}

TEST(MinisignSignature, SignedVersionIsTheFirstVersionField) {
    const auto version_of = [](const std::string& trusted) {
        // value() can be called directly because only the trusted comment varies and the rest is
        // well formed.
        return signed_version(parse_minisign_signature(signature_text("ED", trusted)).value());
    };
    EXPECT_EQ(version_of("version:1.0.0"), "1.0.0");
    // The first version field wins, and its "v" is kept as written.
    EXPECT_EQ(version_of("file:x\tversion:v2.0.0\tversion:3.0.0"), "v2.0.0");
    EXPECT_EQ(version_of("timestamp:1\tfile:version:9.9.9"), std::nullopt);
    EXPECT_EQ(version_of("timestamp:1\tfile:app"), std::nullopt);
}

} // namespace
} // namespace brambledock::store
