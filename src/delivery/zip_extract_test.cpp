/*
 * Packs small archives, runs the extraction on them and checks the files left on disk, the lookups
 * over the returned paths, the refusals and the digests. Archive and target folder share one
 * scratch directory, so an entry that climbs out of the target lands where the tests can look.
 * Cases that extract several times delete the target between rounds, because leftovers of one
 * archive would blur the next result.
 */
#include "delivery/zip_extract.h"
#include "test_support/scratch_dir.h"
#include "test_support/zip_writer.h"

#include <gtest/gtest.h>

namespace brambledock::delivery {
namespace {

using test_support::ScratchDir;
using test_support::ZipEntry;

struct Extraction {
    Result<std::vector<std::filesystem::path>> files;
    std::filesystem::path into;
};

class ZipExtract : public ::testing::Test {
protected:
    Extraction extract(const std::vector<ZipEntry>& entries) {
        const auto archive = scratch / "release.zip";
        test_support::write_zip(archive, entries);
        // Two levels below the scratch root: a name climbing one step ends in `into` and one
        // climbing two ends in the root, both still inside the scratch directory.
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
    EXPECT_EQ(find_windows_installer(result.files.value()),
              result.into / "setup/BrambleDock_0.2.0_x64-setup.EXE");
    EXPECT_EQ(find_program(result.files.value(), "BrambleDock"), result.into / "BrambleDock");
    // Case is ignored in the lookup, yet the path returned keeps the archive's spelling.
    EXPECT_EQ(find_program(result.files.value(), "brambledock"), result.into / "BrambleDock");
    EXPECT_EQ(test_support::read_file(result.into / "docs/readme.txt"), "lisez-moi");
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
    // A third field of true makes the entry a link whose text is its target. From into/deeper,
    // `../evil` would end in into/evil; `link` points at the scratch root, so `link/evil` would
    // end in scratch/evil. `inner` points at its own folder: by text `inner/../../evil` gives
    // into/evil, but followed through the link it gives scratch/evil, hence the checks on both
    // places.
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
        EXPECT_FALSE(std::filesystem::exists(scratch / "into" / "evil")) << entries.front().name;
        EXPECT_FALSE(std::filesystem::exists(scratch / "evil")) << entries.front().name;
        EXPECT_FALSE(std::filesystem::exists(absolute)) << entries.front().name;
        std::filesystem::remove_all(scratch / "into");
    }
}

TEST_F(ZipExtract, LinksThatStayInsideAreFineButNeverWrittenThrough) {
    auto inside = extract({{"bin/real", "x"}, {"bin/alias", "real", true}});
    ASSERT_TRUE(inside.files.ok()) << inside.files.error();
    // One path for two entries: the link is not reported as an extracted file.
    EXPECT_EQ(inside.files->size(), 1u);
    std::filesystem::remove_all(scratch / "into");

    auto through = extract({{"dir/file", "x"}, {"alias", "dir", true}, {"alias/file2", "y"}});
#ifndef _WIN32
    // Windows needs a privilege to make a symbolic link and the extraction makes none there, so
    // "alias/" is an ordinary folder and nothing refuses it; what matters holds on both.
    EXPECT_FALSE(through.files.ok());
#endif
    // Following `alias` to `dir` would put file2 here.
    EXPECT_FALSE(std::filesystem::exists(through.into / "dir" / "file2"));
}

#ifndef _WIN32
// The data folder may sit under a link of the user's own (a home folder that is a link): only
// links the archive makes are its concern.
TEST_F(ZipExtract, AFolderReachedThroughTheUsersOwnLinkTakesTheArchive) {
    const auto archive = scratch / "release.zip";
    test_support::write_zip(archive, {{"docs/readme.txt", "lisez-moi"}, {"BrambleDock", "ELF"}});
    std::filesystem::create_directories(scratch / "real" / "into");
    std::filesystem::create_symlink(scratch / "real", scratch / "home");
    const auto files = extract_zip(archive, scratch / "home" / "into");
    ASSERT_TRUE(files.ok()) << files.error();
    EXPECT_EQ(test_support::read_file(scratch / "real" / "into" / "docs/readme.txt"), "lisez-moi");
}
#endif

TEST_F(ZipExtract, CapsOnEntriesAndExtractedBytes) {
    // Three entries, the folder `d/` included, and 400 + 600 = 1000 bytes. Limits of 3 and 1000
    // are met exactly and must pass, while 2 entries or 999 bytes must fail. With 400 the first
    // file just fits and the second breaks the cap; with 1 and 1 both caps are broken and the size
    // text is expected.
    const std::vector<ZipEntry> three = {
        {"a", std::string(400, 'a')}, {"d/", ""}, {"d/b", std::string(600, 'b')}};
    struct Case {
        ZipLimits limits;
        std::string error; // empty: extracted
    };
    const Case cases[] = {
        {{3, 1000}, ""},
        {{2, 1000}, too_many_entries_text(2)},
        {{3, 999}, too_large_archive_text(999)},
        {{3, 400}, too_large_archive_text(400)},
        {{1, 1}, too_large_archive_text(1)},
    };
    for (const auto& c : cases) {
        const auto archive = scratch / "release.zip";
        test_support::write_zip(archive, three);
        const auto into = scratch / "into";
        std::filesystem::create_directories(into);
        auto result = extract_zip(archive, into, c.limits);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << result.error();
        } else {
            ASSERT_FALSE(result.ok()) << c.error;
            EXPECT_EQ(result.error(), c.error);
        }
        std::filesystem::remove_all(into);
    }
}

TEST_F(ZipExtract, DigestsAreThoseOfTheBytesWritten) {
    // The literal is split because a hex escape takes in the hex digits that follow it, and the E
    // of ELF would be read as one.
    const std::string program = std::string("\x7F"
                                            "ELF") +
                                std::string(200000, 'p');
    const auto archive = scratch / "release.zip";
    test_support::write_zip(archive, {{"notes.txt", "n"}, {"BrambleDock", program}});
    auto extracted = extract_zip_with_digests(archive, scratch.path());
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    ASSERT_EQ(extracted->size(), 2u);
    for (const auto& file : extracted.value()) {
        auto on_disk = digest_file(file.path);
        ASSERT_TRUE(on_disk.ok());
        EXPECT_EQ(file.digest.size, on_disk->size);
        EXPECT_EQ(file.digest.digest, on_disk->digest);
    }
    // The second entry packed is the second returned, with 4 + 200000 = 200004 bytes.
    EXPECT_EQ(extracted->at(1).digest.size, program.size());
}

TEST_F(ZipExtract, CorruptArchiveIsAnError) {
    const auto archive = scratch / "broken.zip";
    // Begins with the signature of a zip entry header, so a look at the first bytes alone would
    // not turn it down.
    test_support::write_file(archive, std::string("PK\x03\x04") + " not really a zip");
    EXPECT_FALSE(extract_zip(archive, scratch.path()).ok());
}

} // namespace
} // namespace brambledock::delivery
