#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace brambledock::platform {
namespace {

// A replacement cut short by the end of its process is removed at the next start; one that a
// running process is writing, and anything else in the folder, stays.
TEST(AbandonedReplacements, OnlyUnheldFreshFilesOfTheTargetGo) {
    char name[] = "/tmp/brambledock-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path folder(name);
    const auto target = folder / "brambledock";
    const auto touch = [](const std::filesystem::path& path) {
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    };
    touch(target);
    touch(folder / ".brambledock.new-abandoned");
    touch(folder / ".other.new-abandoned");
    touch(folder / "brambledock.new-notours");
    auto writing = NewFile::create(folder / ".brambledock.new-writing",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(writing.ok());
    ASSERT_TRUE(writing->lock().ok());

    remove_abandoned_replacements(target);

    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"brambledock", ".brambledock.new-writing", ".other.new-abandoned",
                                           "brambledock.new-notours"}));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace brambledock::platform
