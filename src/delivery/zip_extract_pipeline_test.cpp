// Archives larger than the bytes the extraction keeps in flight, with many files: what lands on
// disk is byte for byte what the archive holds, with each file's digest, and a failure in the
// middle is the very one a single pass would meet, with nothing of the later entries written.
#include "delivery/zip_extract.h"
#include "test_support/scratch_dir.h"
#include "test_support/zip_writer.h"

#ifndef _WIN32
#include "test_support/archive_writer.h"
#endif

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

namespace brambledock::delivery {
namespace {

using test_support::ScratchDir;

// The content is kept after archiving, as what the extracted file and its digest are compared
// with.
struct File {
    std::string name;
    std::string content;
};

// Bytes no compressor shrinks (xorshift), the same on every run.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // A seed of 0 would stay 0 through all three steps and give nothing but zero bytes, so
        // callers pass at least 1.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Repetitive text that compresses well. It adds whole lines until the size is reached, then cuts
// to it exactly, so the last line may be partial.
std::string text_lines(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "ligne " + std::to_string(line) + " du journal de la forge, rien de particulier\n";
    text.resize(size);
    return text;
}

// Several times the extraction's bytes in flight: many small files, a few large random ones
// and a compressible one, in that mix.
std::vector<File> many_files(int small_files = 500) {
    std::vector<File> files;
    for (int i = 0; i < small_files; ++i) {
        // Three digits with leading zeros: 7 gives "1007", then "007". From 1000 files on, names
        // would repeat ("2000" gives "000").
        const auto number = std::to_string(1000 + i).substr(1);
        // Sizes run from 0 up to 3999: file 0 is empty, file 1 has 37 bytes, file 109 has 4033 %
        // 4000 = 33.
        files.push_back({"small/" + number, random_bytes(static_cast<std::size_t>(i * 37 % 4000),
                                                         static_cast<std::uint32_t>(i + 1))});
        // With 500 small files this adds four large ones, at 0, 150, 300 and 450. "large/000.bin"
        // is therefore always at index 1, which the hard link test uses.
        if (i % 150 == 0)
            files.push_back({"large/" + number + ".bin", random_bytes(std::size_t{3} << 20, 77u + i)});
    }
    // The journal stays second to last and the empty file last: the failure test finds the journal
    // by that position.
    files.push_back({"text/journal.txt", text_lines(std::size_t{6} << 20)});
    files.push_back({"empty", ""});
    return files;
}

// Hashes the content in memory in one call, without a key, independently of the extraction's own
// digest of the file on disk.
std::array<unsigned char, 64> blake2b(const std::string& bytes) {
    std::array<unsigned char, 64> digest{};
    EXPECT_EQ(crypto_generichash(digest.data(), digest.size(),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                                 0),
              0);
    return digest;
}

// The archive formats this system can write here: ZIP everywhere, tar where the writer is built.
std::vector<std::string> archive_names() {
#ifdef _WIN32
    return {"package.zip"};
#else
    return {"package.zip", "package.tar.zst", "package.tar.gz"};
#endif
}

// Keeps the order of the files, which the tests compare by index. The extension of
// "package.tar.zst" is ".zst", so whatever is not ".zip" goes to the other writer.
std::filesystem::path write_files(const std::filesystem::path& archive, const std::vector<File>& files) {
#ifndef _WIN32
    if (archive.extension() != ".zip") {
        std::vector<test_support::ArchiveEntry> entries;
        for (const auto& file : files)
            entries.push_back({file.name, file.content});
        return test_support::write_archive(archive, entries);
    }
#endif
    std::vector<test_support::ZipEntry> entries;
    for (const auto& file : files)
        entries.push_back({file.name, file.content});
    test_support::write_zip(archive, entries);
    return archive;
}

ZipLimits package_limits() {
    ZipLimits limits;
    // Without this only ZIP is recognised and both tar archives would fail to open. The caps keep
    // their defaults.
    limits.package_formats = true;
    return limits;
}

TEST(ZipExtractPipeline, ManyFilesLandByteForByteWithTheirDigestsInArchiveOrder) {
    // sodium_init answers 1 when it has already run, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const auto files = many_files();
    for (const auto& name : archive_names()) {
        SCOPED_TRACE(name);
        const ScratchDir scratch;
        const auto archive = write_files(scratch / name, files);
        const auto into = scratch / "into";
        std::filesystem::create_directories(into);
        const auto extracted = extract_zip_with_digests(archive, into, package_limits());
        ASSERT_TRUE(extracted.ok()) << extracted.error();
        // There are only regular files in the archive, so each has one result at the same index,
        // the empty ones included. The loop below needs equal sizes.
        ASSERT_EQ(extracted->size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto& file = files[i];
            const auto& written = extracted->at(i);
            EXPECT_EQ(written.path, into / file.name);
            EXPECT_EQ(written.digest.size, file.content.size()) << file.name;
            EXPECT_EQ(written.digest.digest, blake2b(file.content)) << file.name;
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
            EXPECT_TRUE(test_support::read_file(written.path) == file.content) << file.name;
        }
    }
}

#ifndef _WIN32
TEST(ZipExtractPipeline, AHardLinkAfterManyFilesSharesTheDigestOfItsFile) {
    const ScratchDir scratch;
    std::vector<test_support::ArchiveEntry> entries;
    for (const auto& file : many_files(200))
        entries.push_back({file.name, file.content});
    // The last field names the earlier file to share; the entry brings no content of its own.
    entries.push_back({"again.bin", "", AE_IFREG, 0644, "large/000.bin"});
    const auto archive = test_support::write_archive(scratch / "package.tar.zst", entries);
    const auto extracted = extract_zip_with_digests(archive, scratch / "into", package_limits());
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    const auto& link = extracted->back();
    EXPECT_EQ(link.path, scratch / "into" / "again.bin");
    // entries[1] is "large/000.bin", the link's target: the link reports that file's digest and
    // size, not those of its own empty entry.
    EXPECT_EQ(link.digest.digest, blake2b(entries[1].content));
    EXPECT_EQ(link.digest.size, entries[1].content.size());
    // A copy with the same bytes would have a count of 1.
    EXPECT_EQ(std::filesystem::hard_link_count(link.path), 2u);
}
#endif

// Each failure comes after more bytes than the extraction keeps in flight; entries after it
// ("after/…") must never reach the disk.
TEST(ZipExtractPipeline, AFailureMidWayIsTheOneMetThereAndNothingLaterIsWritten) {
    auto files = many_files();
    // Summed before "stop" is added, so the caps below can be set to run out at a chosen entry.
    std::uint64_t all_bytes = 0;
    for (const auto& file : files)
        all_bytes += file.content.size();
    // The index of "stop", and also the number of entries ahead of it.
    const auto before_failure = files.size();
    files.push_back({"stop", "the entry where it goes wrong"});
    files.push_back({"after/late.bin", random_bytes(std::size_t{2} << 20, 5u)});
    files.push_back({"after/last", "x"});

    struct Case {
        const char* what;
        bool with_duplicate; // the archive where an entry goes under a file
        ZipLimits limits;
        bool judge_refuses_stop = false;
        std::string error;     // exactly, or
        std::string beginning; // its start
    };
    // Copied once the late entries are in, so both archives differ only in the name of the failing
    // entry.
    auto duplicate = files;
    // "small/007" is a file already: the disk cannot make a folder of it.
    duplicate[before_failure].name = "small/007/inside";
    const auto capped = [&](std::uint64_t bytes, std::uint64_t entries) {
        auto limits = package_limits();
        limits.max_total_bytes = bytes;
        limits.max_entries = entries;
        return limits;
    };
    // "stop" holds 29 bytes. A cap of all_bytes + 10 runs out on it; all_bytes + 100 lets it
    // through and runs out on "after/late.bin", so the reader may meet the cap while the disk's
    // earlier error is pending, and that error must win. The cap on entries admits "stop" as the
    // last one allowed and refuses the next. The disk's message ends in the system's words, so
    // only its start is compared.
    const Case cases[] = {
        {"the judge refuses an entry", false, package_limits(), true, "refused: stop", ""},
        {"the disk refuses an entry, before the cap is met", true, capped(all_bytes + 100, 100'000), false,
         "", "cannot extract small/007/inside from the update archive: "},
        {"the cap on bytes", false, capped(all_bytes + 10, 100'000), false,
         too_large_archive_text(all_bytes + 10), ""},
        {"the cap on entries", false, capped(all_bytes * 2, before_failure + 1), false,
         too_many_entries_text(before_failure + 1), ""},
    };
    for (const auto& name : archive_names()) {
        const ScratchDir scratch;
        const auto plain = write_files(scratch / name, files);
        // The prefix keeps both archives side by side and leaves the extension, by which
        // write_files chooses the format.
        const auto with_duplicate = write_files(scratch / ("duplicate-" + name), duplicate);
        for (const auto& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            const auto archive = c.with_duplicate ? with_duplicate : plain;
            const auto into = scratch / "into";
            // The extraction does not overwrite files, so what the previous case left behind would
            // make this one fail.
            std::filesystem::remove_all(into);
            std::filesystem::create_directories(into);
            std::size_t judged = 0;
            const EntryJudge judge = [&](const ArchivedEntry& entry) -> Result<Ok> {
                ++judged;
                if (c.judge_refuses_stop && entry.name == "stop")
                    return Error{std::string("refused: stop")};
                return Ok{};
            };
            const auto extracted = extract_zip_with_digests(archive, into, c.limits, judge);
            ASSERT_FALSE(extracted.ok());
            if (c.error.empty()) {
                EXPECT_TRUE(extracted.error().starts_with(c.beginning)) << extracted.error();
            } else {
                EXPECT_EQ(extracted.error(), c.error);
            }
            EXPECT_FALSE(std::filesystem::exists(into / "after")) << extracted.error();
            if (c.judge_refuses_stop) {
                // The judge is asked once per entry, in archive order: every entry before "stop",
                // then "stop" itself, and none after its refusal.
                EXPECT_EQ(judged, before_failure + 1);
            }
            // What came before the failure was written whole.
            const auto& journal = files[before_failure - 2];
            // Only the empty file lies between the journal and "stop", so these 6 MiB may still be
            // on their way to the disk when the reader gives up. They must be written out before
            // the error is returned.
            EXPECT_TRUE(test_support::read_file(into / journal.name) == journal.content);
        }
    }
}

} // namespace
} // namespace brambledock::delivery
