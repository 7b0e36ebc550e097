/*
 * Checks the format of the directory name, the unbiased drawing of its suffix, and that two calls
 * under one parent give separate directories open to their owner alone.
 */
#include "delivery/private_temp_dir.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>
#include <regex>

namespace brambledock::delivery {
namespace {

TEST(PrivateTempDir, NameAndSuffix) {
    EXPECT_EQ(updater_directory_name("BrambleDock", "0.2.0", "Ab12Cd"), "BrambleDock-0.2.0-updater-Ab12Cd");

    // Bytes from 248 up are skipped, so every character is equally likely.
    std::vector<unsigned char> bytes = {0, 255, 248, 61, 62, 25, 26, 247};
    // The symbols run A-Z, a-z, 0-9 and a byte picks one by its remainder modulo 62: 0 gives A, 61
    // gives 9, 62 wraps to A, 25 gives Z, 26 gives a and 247 (3 * 62 + 61) gives 9.
    std::size_t next = 0;
    EXPECT_EQ(random_alphanumeric(6, [&] { return bytes[next++]; }), "A9AZa9");
    // The skipped bytes are consumed too: eight drawn for six characters.
    EXPECT_EQ(next, bytes.size());
}

TEST(PrivateTempDir, IsFreshAndPrivate) {
    test_support::ScratchDir scratch;
    auto first = create_updater_directory(scratch.path(), "BrambleDock", "0.2.0");
    auto second = create_updater_directory(scratch.path(), "BrambleDock", "0.2.0");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(first.value(), second.value());
    EXPECT_TRUE(std::regex_match(first->filename().string(),
                                 std::regex("BrambleDock-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
        << first->filename();
    const auto permissions = std::filesystem::status(first.value()).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

} // namespace
} // namespace brambledock::delivery
