/*
 * Checks the exchange on real folders in the temporary directory, through what both systems share:
 * a full swap, and a refusal when one side is missing. Each test builds its folders with
 * folder_with() and reads them back with contents_of().
 */
#include "platform/files/folder_exchange.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

namespace brambledock::platform {
namespace {

// A random number in the root's name keeps runs at the same time apart; TearDown removes the whole
// tree.
class FolderExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() /
                 ("brambledock-exchange-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directory(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // The file lies one level down, so a test sees whether nested contents move along with the
    // folder.
    std::filesystem::path folder_with(const std::string& name, const std::string& contents) {
        const auto folder = m_root / name;
        std::filesystem::create_directories(folder / "sub");
        std::ofstream(folder / "sub" / "file", std::ios::binary) << contents;
        return folder;
    }
    // A missing file reads as an empty string, which matches neither version text.
    static std::string contents_of(const std::filesystem::path& folder) {
        std::ifstream in(folder / "sub" / "file", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_root;
};

TEST_F(FolderExchangeTest, TheTwoFoldersTradePlacesWithEverythingInThem) {
    const auto live = folder_with("live", "old version");
    const auto staged = folder_with("staged", "new version");
    const auto done = exchange_folders(live, staged);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(contents_of(live), "new version");
    EXPECT_EQ(contents_of(staged), "old version");
    // With no exchange under way, finishing must succeed and must not swap the folders back.
    EXPECT_TRUE(finish_folder_exchange(live).ok());
    EXPECT_EQ(contents_of(live), "new version");
}

TEST_F(FolderExchangeTest, AMissingSideIsRefusedAndTheOtherLeftAlone) {
    const auto live = folder_with("live", "old version");
    const auto refused = exchange_folders(live, m_root / "absent");
    ASSERT_FALSE(refused.ok());
    // The message has to name the side that is missing.
    EXPECT_NE(refused.error().find("absent"), std::string::npos) << refused.error();
    EXPECT_EQ(contents_of(live), "old version");
    EXPECT_FALSE(std::filesystem::exists(m_root / "absent"));
}

} // namespace
} // namespace brambledock::platform
