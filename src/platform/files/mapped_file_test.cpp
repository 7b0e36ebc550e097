/*
 * Checks MappedFile on real files, with whichever system's implementation is built in. Each test
 * gets a new folder under the temporary directory, writes into it, maps through open_read_only()
 * and compares the bytes or the error text. The mappings are locals of the test bodies, so they
 * end before TearDown() removes the folder; Windows would refuse to delete a file still mapped.
 */
#include "platform/files/mapped_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace brambledock::platform {
namespace {

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("brambledock-mapped-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directory(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The stream is a temporary that closes at the end of its statement, so the contents are in
    // the file before the path is returned.
    std::filesystem::path write(const std::string& name, const std::string& contents) {
        const auto path = m_folder / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    static std::string text_of(const MappedFile& mapped) {
        const auto bytes = mapped.bytes();
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    std::filesystem::path m_folder;
};

TEST_F(MappedFileTest, MapsEveryByteOfTheFileAndNothingElse) {
    // The length is given because the literal holds a NUL: without it the string would end after
    // the "a". With the x's the first file has 70,006 bytes; the second has none.
    std::string contents("a\0b\xff\r\n", 6);
    contents += std::string(70'000, 'x'); // more than one page
    for (const auto& expected : {contents, std::string()}) {
        const auto path = write("file" + std::to_string(expected.size()), expected);
        auto mapped = MappedFile::open_read_only(path);
        ASSERT_TRUE(mapped.ok()) << mapped.error();
        EXPECT_EQ(text_of(mapped.value()), expected) << expected.size() << " bytes";
    }
}

TEST_F(MappedFileTest, AMovedMappingKeepsItsBytes) {
    auto mapped = MappedFile::open_read_only(write("file", "release"));
    ASSERT_TRUE(mapped.ok()) << mapped.error();
    MappedFile moved = std::move(mapped).value();
    MappedFile target = std::move(moved);
    EXPECT_EQ(text_of(target), "release");
    EXPECT_TRUE(moved.bytes().empty()); // NOLINT(bugprone-use-after-move): moved-from is empty by contract
}

TEST_F(MappedFileTest, WhatCannotBeMappedIsRefusedWithItsPath) {
    // The folder exists but fails too: Linux opens it and then finds no regular file, while
    // CreateFileW refuses a directory unless asked for backup semantics.
    for (const auto& path : {m_folder / "missing", m_folder}) {
        const auto mapped = MappedFile::open_read_only(path);
        ASSERT_FALSE(mapped.ok()) << path;
        EXPECT_NE(mapped.error().find("cannot read " + path.string() + ": "), std::string::npos)
            << mapped.error();
    }
}

} // namespace
} // namespace brambledock::platform
