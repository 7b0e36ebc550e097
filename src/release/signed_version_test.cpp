/*
 * Runs the signed version check over pairs of comment and announced version, then over a comment
 * without the field under both settings of `RequireSignedVersion`.
 */
#include "release/signed_version.h"

#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

TEST(SignedVersion, TheFirstVersionFieldDecides) {
    struct Case {
        const char* comment;
        const char* announced;
        bool matches;
    };
    // With two version fields the first one decides, even if the second would match. The prefix
    // must open a field, so "xversion:0.3.0" is passed over and the next field is read.
    const Case cases[] = {
        {"version:0.2.0", "0.2.0", true},
        {"version:v0.2.0", "0.2.0", true},
        {"version:vv0.2.0", "0.2.0", true},
        {"version:0.2.0+1", "0.2.0", false},
        {"version:0.2.0-beta", "0.2.0", false},
        {"version:0.2.0\tversion:0.3.0", "0.2.0", true},
        {"version:0.3.0\tversion:0.2.0", "0.2.0", false},
        {"file:x\txversion:0.3.0\tversion:0.2.0", "0.2.0", true},
        {"version:latest", "0.2.0", false},
        {"version:nightly", "nightly", true}, // neither reads: same characters
        {"version:", "0.2.0", false},
    };
    for (const auto& test : cases) {
        auto checked = check_signed_version(test.comment, test.announced, RequireSignedVersion::Yes);
        EXPECT_EQ(checked.ok(), test.matches) << test.comment << " / " << test.announced;
    }
    // "versio:" is not the prefix, so the field counts as missing and the setting alone decides.
    EXPECT_TRUE(check_signed_version("file:x\tversio:0.2.0", "0.2.0", RequireSignedVersion::No).ok());
    EXPECT_FALSE(check_signed_version("file:x\tversio:0.2.0", "0.2.0", RequireSignedVersion::Yes).ok());
}

} // namespace
} // namespace brambledock::release
