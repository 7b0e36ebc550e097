// Its own binary: every allocation is counted, so the bytes the extraction keeps in flight
// between decompression and the disk can be bounded whatever the archive's size.
#include "delivery/zip_extract.h"
#include "test_support/archive_writer.h"
#include "test_support/counting_allocator.h"
#include "test_support/scratch_dir.h"

#include <gtest/gtest.h>

namespace brambledock::delivery {
namespace {

TEST(ZipExtractMemory, TheBytesInFlightStayBoundedWhateverTheArchivesSize) {
    const test_support::ScratchDir scratch;
    std::vector<test_support::ArchiveEntry> entries;
    for (std::uint32_t i = 0; i < 12; ++i)
        entries.push_back(
            {"data/" + std::to_string(i), test_support::incompressible(std::size_t{4} << 20, i + 1)});
    for (int i = 0; i < 400; ++i)
        entries.push_back({"small/" + std::to_string(i), std::string(static_cast<std::size_t>(i) * 50, 'x')});
    const auto archive = test_support::write_archive(scratch / "package.tar.zst", entries);
    entries.clear();
    entries.shrink_to_fit();

    ZipLimits limits;
    limits.package_formats = true;
    const auto before = test_support::live_heap_bytes();
    test_support::reset_peak_heap_bytes();
    const auto extracted = extract_zip_with_digests(archive, scratch / "into", limits);
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    EXPECT_EQ(extracted->size(), 412u);
    // 48 MiB of data passed through; the pipeline holds 8 MiB of pieces and gathers one.
    EXPECT_LT(test_support::peak_heap_bytes() - before, std::size_t{12} << 20);
}

} // namespace
} // namespace brambledock::delivery
