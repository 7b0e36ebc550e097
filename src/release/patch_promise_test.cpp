/*
 * Tests the reading of a patch's trusted comment: one full comment is read, written out and read
 * again, and a table of comments with one fault each must be refused with an error naming the
 * field or the reason.
 */
#include "release/patch_promise.h"

#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

// The input is deliberately not in plain form: the "v" of from: and the "./" of launch: must be
// gone from the result. The timestamp is not part of the promise, so the second comment lacks it,
// yet both readings must be equal.
TEST(PatchPromise, ReadsEveryFieldAndRoundTripsItsComment) {
    const auto promise = read_patch_promise("timestamp:1700000000\tgame:7 platform:linux-x86_64 from:v1.2.0 "
                                            "version:1.3.0 launch:./bin/star-forge "
                                            "installed_size:52428800");
    ASSERT_TRUE(promise.ok()) << promise.error();
    EXPECT_EQ(promise->from, "1.2.0");
    EXPECT_EQ(promise->result, (PackagePromise{7, "1.3.0", "bin/star-forge", 52428800, "linux-x86_64"}));
    const auto again = read_patch_promise(patch_promise_comment(*promise));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *promise);
}

TEST(PatchPromise, RefusesACommentThatDoesNotSayExactlyWhatItPatches) {
    // Each comment departs from a valid one in a single field. "from:1.2" fails for having two
    // numbers where a semantic version needs three. The "not older" cases cover an equal version,
    // a newer one, and a release set against its own pre-release, which ranks lower.
    const struct {
        const char* comment;
        const char* names; // a part of the error
    } cases[] = {
        {"game:7 platform:linux-x86_64 version:1.3.0 launch:bin/g installed_size:9", "from:"},
        {"game:7 from:1.2.0 version:1.3.0 launch:bin/g installed_size:9", "platform:"},
        {"game:7 platform:linux-x86_64 from:1.2.0 from:1.1.0 version:1.3.0 launch:bin/g installed_size:9",
         "from: twice"},
        {"game:7 platform:linux-x86_64 from:1.2 version:1.3.0 launch:bin/g installed_size:9", "from:"},
        {"game:7 platform:linux-x86_64 from:1.3.0 version:1.3.0 launch:bin/g installed_size:9", "not older"},
        {"game:7 platform:linux-x86_64 from:1.4.0 version:1.3.0 launch:bin/g installed_size:9", "not older"},
        {"game:7 platform:linux-x86_64 from:1.3.0 version:1.3.0-rc.1 launch:bin/g installed_size:9",
         "not older"},
        {"game:7 platform:linux-x86_64 from:1.2.0 version:1.3.0 launch:../g installed_size:9", "launch:"},
        {"game:0 platform:linux-x86_64 from:1.2.0 version:1.3.0 launch:bin/g installed_size:9", "game:"},
        {"game:7 platform:Linux from:1.2.0 version:1.3.0 launch:bin/g installed_size:9", "platform:"},
    };
    for (const auto& c : cases) {
        const auto promise = read_patch_promise(c.comment);
        ASSERT_FALSE(promise.ok()) << c.comment;
        EXPECT_NE(promise.error().find(c.names), std::string::npos) << c.comment << ": " << promise.error();
    }
}

} // namespace
} // namespace brambledock::release
