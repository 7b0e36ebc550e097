/*
 * Checks the packer against real files: each fixture test writes a small tree into its own
 * temporary folder, packs it, then either decompresses the entries or searches the generated C++
 * text. A last test without the fixture covers the error for a folder that does not exist.
 */
#include "assets/brotli.h"
#include "pack.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace brambledock::packer {
namespace {
namespace fs = std::filesystem;

class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("brambledock-pack-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root / "assets" / "deep");
    }
    void TearDown() override { fs::remove_all(m_root); }
    void write(const std::string& relative, const std::string& contents) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // packing. A missing parent folder would fail silently here, which is why SetUp creates
        // assets/deep.
        std::ofstream(m_root / relative, std::ios::binary) << contents;
    }
    fs::path m_root;
};

TEST_F(PackerTest, PacksEveryFileAndUnpacksToTheSameBytes) {
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    // Keep this list in path order, because entries are compared by index: "/icon.bin" precedes
    // "/index.html" since 'c' sorts before 'n'.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/assets/deep/empty.txt", ""},
        {"/assets/index-AbCd1234.js", "console.log('é');\n"},
        {"/icon.bin", binary},
        {"/index.html", "<!doctype html>\n"},
    };
    for (const auto& [path, contents] : files)
        write(path.substr(1), contents);

    const auto entries = pack_directory(m_root);
    ASSERT_TRUE(entries.ok()) << entries.error();
    ASSERT_EQ(entries->size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& entry = (*entries)[i];
        EXPECT_EQ(entry.path, files[i].first); // sorted, "/"-rooted
        EXPECT_EQ(entry.plain_size, files[i].second.size());
        const auto unpacked = assets::brotli_decompress(
            {reinterpret_cast<const unsigned char*>(entry.brotli.data()), entry.brotli.size()},
            entry.plain_size);
        ASSERT_TRUE(unpacked.ok());
        EXPECT_EQ(*unpacked, files[i].second) << entry.path;
    }
}

TEST_F(PackerTest, SourceNamesEveryFileWithEscapedPaths) {
    write("we\"ird?\\name.txt", "x");
    write("index.html", "y");
    const auto entries = pack_directory(m_root);
    ASSERT_TRUE(entries.ok());
    const auto source = render_table_source(*entries);
    EXPECT_NE(source.find(R"("/index.html", file_)"), std::string::npos);
    // In the raw string the backslashes are literal: the quote, question mark and backslash appear
    // as octal 042, 077 and 134. Three digits end an octal escape, so the following "name" cannot
    // extend it.
    EXPECT_NE(source.find(R"("/we\042ird\077\134name.txt", file_)"), std::string::npos);
    EXPECT_NE(source.find("PackedTable(files, 2)"), std::string::npos);
}

TEST(Packer, MissingFolderIsAnError) {
    const auto entries = pack_directory("/nonexistent/brambledock-pack");
    ASSERT_FALSE(entries.ok());
    EXPECT_NE(entries.error().find("is not a folder"), std::string::npos);
}

} // namespace
} // namespace brambledock::packer
