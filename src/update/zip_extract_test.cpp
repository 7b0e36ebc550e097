/*
 * Builds small ZIP archives in a scratch directory, runs the extractor on them under the default
 * limits and checks both its answer and what is on disk afterwards. The fixture writes the
 * archive, makes a target directory two levels down and returns the result together with that
 * target, so a case can look both inside it and beside it for files that escaped. A case that
 * extracts more than once clears the "into" tree between runs, because extraction expects an empty
 * directory.
 */
#include "update/test_support/scratch_dir.h"
#include "update/test_support/zip_writer.h"
#include "update/zip_extract.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using testing::ScratchDir;
using testing::ZipEntry;

// The target travels with the result because the cases also inspect the disk after a refused
// extraction, when `files` holds an error and no paths.
struct Extraction {
    Result<std::vector<std::filesystem::path>> files;
    std::filesystem::path into;
};

class ZipExtract : public ::testing::Test {
protected:
    Extraction extract(const std::vector<ZipEntry>& entries) {
        const auto archive = scratch / "release.zip";
        testing::write_zip(archive, entries);
        // Two levels deep, so that a climb of one or two ".." still lands inside the scratch
        // directory, where the cases can look for it.
        const auto into = scratch / "into" / "deeper";
        std::filesystem::create_directories(into);
        return {extract_zip(archive, into), into};
    }

    ScratchDir scratch;
};

TEST_F(ZipExtract, FindsTheInstaller) {
    auto result = extract({{"docs/readme.txt", "lisez-moi"},
                           {"setup/BrambleDock_0.2.0_x64-setup.EXE", "MZ"},
                           {"other.msi", "msi"},
                           {"BrambleDock", "\x7F"
                                           "ELF"}});
    ASSERT_TRUE(result.files.ok()) << result.files.error();
    EXPECT_EQ(result.files->size(), 4u);
    // The extension matches in any case, and archive order decides: the .EXE comes before
    // other.msi, so it wins.
    EXPECT_EQ(find_windows_installer(result.files.value()),
              result.into / "setup/BrambleDock_0.2.0_x64-setup.EXE");
    EXPECT_EQ(find_program(result.files.value(), "BrambleDock"), result.into / "BrambleDock");
    EXPECT_EQ(find_program(result.files.value(), "brambledock"), result.into / "BrambleDock");
    EXPECT_EQ(testing::read_file(result.into / "docs/readme.txt"), "lisez-moi");
}

TEST_F(ZipExtract, NoInstallerInAPlainTextArchive) {
    auto result = extract({{"notes.txt", "rien à installer"}});
    ASSERT_TRUE(result.files.ok()) << result.files.error();
    EXPECT_FALSE(find_windows_installer(result.files.value()));
    EXPECT_FALSE(find_program(result.files.value(), "BrambleDock"));
}

TEST_F(ZipExtract, RefusesEntriesThatLeaveTheDirectory) {
    ScratchDir elsewhere; // stands for /etc: an absolute name must not reach it
    const auto absolute = (elsewhere / "x").string();
    // A third field of true makes the entry a link whose text is its target. "sub/../../evil"
    // would land in into/evil; "link" points at the scratch directory itself, so "link/evil" would
    // land there.
    const std::vector<std::vector<ZipEntry>> archives = {
        {{"../evil", "boom"}},
        {{"fine.txt", "ok"}, {"sub/../../evil", "boom"}},
        {{absolute, "boom"}},
        {{"link", "../..", true}, {"link/evil", "boom"}},
        {{"abs-link", elsewhere.path().string(), true}},
        {{"inner", ".", true}, {"inner/../../evil", "boom"}},
    };
    for (const auto& entries : archives) {
        auto result = extract(entries);
        EXPECT_FALSE(result.files.ok()) << entries.front().name;
        // Both levels above the target are checked: "inner/../../evil" ends in into/evil when read
        // as text, but in the scratch directory when the link is followed first.
        EXPECT_FALSE(std::filesystem::exists(scratch / "into" / "evil")) << entries.front().name;
        EXPECT_FALSE(std::filesystem::exists(scratch / "evil")) << entries.front().name;
        EXPECT_FALSE(std::filesystem::exists(absolute)) << entries.front().name;
        std::filesystem::remove_all(scratch / "into");
    }
}

TEST_F(ZipExtract, LinksThatStayInsideAreFineButNeverWrittenThrough) {
    auto inside = extract({{"bin/real", "x"}, {"bin/alias", "real", true}});
    ASSERT_TRUE(inside.files.ok()) << inside.files.error();
    // Only bin/real is counted, since the answer lists regular files and not links.
    EXPECT_EQ(inside.files->size(), 1u);
    std::filesystem::remove_all(scratch / "into");

    // alias/file2 would end up in dir, still inside the target; it is refused all the same because
    // its path goes through a link.
    auto through = extract({{"dir/file", "x"}, {"alias", "dir", true}, {"alias/file2", "y"}});
    EXPECT_FALSE(through.files.ok());
    EXPECT_FALSE(std::filesystem::exists(through.into / "dir" / "file2"));
}

TEST_F(ZipExtract, CorruptArchiveIsAnError) {
    const auto archive = scratch / "broken.zip";
    testing::write_file(archive, std::string("PK\x03\x04") + " not really a zip");
    EXPECT_FALSE(extract_zip(archive, scratch.path()).ok());
}

} // namespace
} // namespace brambledock::update
