/*
 * Checks the path normaliser and the reading of package promises. Paths run through a table that
 * pairs each name with its normalised form or with a refusal. Promises are read from hand-written
 * comments, compared field by field, then written back and read again to show that the two
 * directions agree. The refusal test starts from a valid comment and spoils one thing in each
 * line.
 */
#include "release/entry_path.h"
#include "release/package_promise.h"

#include <gtest/gtest.h>

namespace brambledock::release {
namespace {

TEST(EntryPath, NormalisesHarmlessNamesAndRefusesEscapes) {
    // Covers both path syntaxes whatever the platform: drive prefixes, backslashes, device names
    // such as "con" or "Com7.log", and names ending in a dot or space are refused everywhere.
    // "console", "com0.txt" and "lpt" only resemble device names and pass. The byte \xe9 alone is
    // not valid UTF-8, whereas \xc3\xa9 is.
    const struct {
        const char* name;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"bin/game", "bin/game"},
        {"./bin//game", "bin/game"},
        {"bin/./game/", "bin/game"},
        {"a..b/c", "a..b/c"},
        {"", nullptr},
        {"./", nullptr},
        {"/etc/passwd", nullptr},
        {"../outside", nullptr},
        {"bin/../../outside", nullptr},
        {"bin\\..\\outside", nullptr},
        {"C:/Windows/x", nullptr},
        {"c:x", nullptr},
        {"bin/game\n", nullptr},
        {"data/con", nullptr},
        {"AUX.txt/x", nullptr},
        {"logs/Com7.log", nullptr},
        {"bin/game.", nullptr},
        {"bin /game", nullptr},
        {"what?", nullptr},
        {"a|b", nullptr},
        {"caf\xe9/x", nullptr},
        {"console/com0.txt", "console/com0.txt"},
        {"niveaux/\xc3\xa9t\xc3\xa9", "niveaux/\xc3\xa9t\xc3\xa9"},
        {".config/lpt", ".config/lpt"},
    };
    for (const auto& c : cases) {
        const auto result = normalised_entry_path(c.name);
        if (c.expected) {
            // Stops at an unexpected refusal, because the next line dereferences the result.
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
            EXPECT_EQ(*result, c.expected);
        } else {
            EXPECT_FALSE(result.ok()) << c.name;
        }
    }
}

TEST(PackagePromise, ReadsTheFourFieldsWhateverTheirOrderAndSeparators) {
    const auto promise =
        read_package_promise("timestamp:1700000000\tinstalled_size:52428800 launch:./bin/star-forge "
                             "version:v1.2.0\tgame:7");
    ASSERT_TRUE(promise.ok()) << promise.error();
    // Four initialisers leave the platform empty, matching a comment without one. The "timestamp"
    // field is ignored, "v1.2.0" loses its "v" and "./bin/star-forge" its "./".
    EXPECT_EQ(*promise, (PackagePromise{7, "1.2.0", "bin/star-forge", 52428800}));
    // The comment written here differs from the one read, in field order, separators and spelling,
    // yet must give the same promise.
    EXPECT_EQ(read_package_promise(package_promise_comment(*promise)).value(), *promise);

    const auto windows = read_package_promise("game:7 version:1.2.0 launch:bin/game.exe installed_size:10 "
                                              "platform:windows-x86_64");
    ASSERT_TRUE(windows.ok()) << windows.error();
    EXPECT_EQ(windows->platform, "windows-x86_64");
    // Repeats the round trip with a platform, which the writer appends only when it is not empty.
    EXPECT_EQ(read_package_promise(package_promise_comment(*windows)).value(), *windows);
}

TEST(PackagePromise, RefusesAMissingOrMalformedField) {
    // Each line fails for one reason. 99999999999999999999 is larger than 2^64 - 1, so it does not
    // fit the number type at all, while "1e6" is not plain decimal. The last line repeats the
    // optional field, which is refused like a repeated required one.
    const char* comments[] = {
        "version:1.0.0 launch:x installed_size:10",              // no game
        "game:7 launch:x installed_size:10",                     // no version
        "game:7 version:1.0.0 installed_size:10",                // no launch
        "game:7 version:1.0.0 launch:x",                         // no size
        "game:0 version:1.0.0 launch:x installed_size:10",       // not an id
        "game:-7 version:1.0.0 launch:x installed_size:10",      //
        "game:7 version:1.0 launch:x installed_size:10",         // not semantic
        "game:7 version:1.0.0 launch:../x installed_size:10",    // leaves the folder
        "game:7 version:1.0.0 launch:/bin/sh installed_size:10", //
        "game:7 version:1.0.0 launch:x installed_size:0",        // nothing installed
        "game:7 version:1.0.0 launch:x installed_size:1e6",      //
        "game:7 version:1.0.0 launch:x installed_size:99999999999999999999",
        "game:7 game:8 version:1.0.0 launch:x installed_size:10",         // said twice
        "game:7 version:1.0.0 launch:x installed_size:10 platform:Linux", // not a platform name
        "game:7 version:1.0.0 launch:x installed_size:10 platform:",      //
        "game:7 version:1.0.0 launch:x installed_size:10 platform:linux-x86_64 platform:windows-x86_64",
    };
    for (const auto* comment : comments) {
        EXPECT_FALSE(read_package_promise(comment).ok()) << comment;
    }
}

} // namespace
} // namespace brambledock::release
