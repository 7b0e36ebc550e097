// The Windows exchange is two renames with a record between them: a crash may stop it after
// any step. Each state it can leave is made here by hand, as the steps leave it, and the next
// start (finish_folder_exchanges_in) must end with the new version in place and the old one
// under the staged name, or with the old version in place when the new one cannot be (the
// staged folder gone, the record cut short).
#include "platform/files/folder_exchange.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace brambledock::platform {
namespace {

namespace fs = std::filesystem;

std::string contents_of(const fs::path& folder) {
    std::ifstream in(folder / "sub" / "file", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void make_version(const fs::path& folder, const std::string& contents) {
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "file", std::ios::binary) << contents;
}

// The record as exchange_folders() writes it before the first rename: the staged folder's
// path, its length first.
void write_record(const fs::path& record, const fs::path& staged, bool cut_short = false) {
    const auto path = staged.u8string();
    std::ofstream out(record, std::ios::binary);
    out << path.size() << '\n';
    out.write(reinterpret_cast<const char*>(path.data()),
              static_cast<std::streamsize>(cut_short ? path.size() / 2 : path.size()));
}

class FolderExchangeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A name beyond ASCII, as a user's profile folder may have.
        m_root = fs::temp_directory_path() /
                 (L"brambledock-\u00e9change-" + std::to_wstring(std::random_device{}()));
        fs::create_directories(games() / ".partial");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path games() const { return m_root / "games"; }
    fs::path live() const { return games() / "7"; }
    fs::path staged() const { return games() / ".partial" / "7.staged-0"; }
    fs::path record() const { return games() / "7.exchange"; }
    fs::path aside() const { return games() / "7.exchanging"; }

    fs::path m_root;
};

TEST_F(FolderExchangeWindowsTest, TheNextStartFinishesAnExchangeCutShortAtAnyStep) {
    struct Case {
        const char* name;
        bool record, live_old, aside_old, live_new, staged_new;
        const char* expected; // in the live folder afterwards
    };
    // In the order the steps happen: record written; old folder aside; new folder in place;
    // record removed (the old one not yet under the staged name).
    const std::vector<Case> cases = {
        {"after the record", true, true, false, false, true, "1.1.0"},
        {"after the old folder stepped aside", true, false, true, false, true, "1.1.0"},
        {"after the new folder took its name", true, false, true, true, false, "1.1.0"},
        {"after the record was removed", false, false, true, true, false, "1.1.0"},
        // The staged folder removed meanwhile (an update that gave up): undone, not finished.
        {"aside with the staged folder gone", true, false, true, false, false, "1.0.0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(games());
        fs::create_directories(games() / ".partial");
        if (test.live_old)
            make_version(live(), "1.0.0");
        if (test.aside_old)
            make_version(aside(), "1.0.0");
        if (test.live_new)
            make_version(live(), "1.1.0");
        if (test.staged_new)
            make_version(staged(), "1.1.0");
        if (test.record)
            write_record(record(), staged());

        const bool finishes = std::string(test.expected) == "1.1.0";
        const auto finished = finish_folder_exchanges_in(games());
        // An undone switch is reported; the update is then made again.
        ASSERT_EQ(finished.ok(), finishes) << (finished.ok() ? "" : finished.error());
        EXPECT_EQ(contents_of(live()), test.expected);
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_FALSE(fs::exists(aside()));
        // Once the record is gone the old folder is only removed; before, it is put where the
        // staged one was, for the update to remove.
        if (test.record && finishes) {
            EXPECT_EQ(contents_of(staged()), "1.0.0");
        }
        // A second start finds nothing to do.
        EXPECT_TRUE(finish_folder_exchanges_in(games()).ok());
        EXPECT_EQ(contents_of(live()), test.expected);
    }
}

TEST_F(FolderExchangeWindowsTest, ARecordCutShortMeansNothingMovedAndLeavesTheOldVersion) {
    make_version(live(), "1.0.0");
    make_version(staged(), "1.1.0");
    write_record(record(), staged(), true);
    ASSERT_TRUE(finish_folder_exchanges_in(games()).ok());
    EXPECT_EQ(contents_of(live()), "1.0.0");
    EXPECT_EQ(contents_of(staged()), "1.1.0");
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(FolderExchangeWindowsTest, AWholeExchangeLeavesNeitherRecordNorFolderAside) {
    make_version(live(), "1.0.0");
    make_version(staged(), "1.1.0");
    ASSERT_TRUE(exchange_folders(live(), staged()).ok());
    EXPECT_EQ(contents_of(live()), "1.1.0");
    EXPECT_EQ(contents_of(staged()), "1.0.0");
    EXPECT_EQ(std::distance(fs::directory_iterator(games()), fs::directory_iterator()), 2)
        << "only the game's folder and .partial";
}

} // namespace
} // namespace brambledock::platform
