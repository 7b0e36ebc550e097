/*
 * Checks file kind detection on byte strings in memory, including signatures cut short, near
 * misses and empty input.
 */
#include "update/download/file_kind.h"

#include <gtest/gtest.h>
#include <string>

namespace brambledock::update {
namespace {

FileKind kind_of(const std::string& bytes) {
    return detect_file_kind(std::as_bytes(std::span(bytes)));
}

TEST(FileKind, ToldByTheFirstBytes) {
    struct Case {
        std::string bytes;
        FileKind kind;
    };
    // Explicit lengths state how many bytes count, as in the Msi signature cut to seven. The ELF
    // literal is split because a \x escape takes every hex digit that follows, and the E would be
    // read as one.
    const Case cases[] = {
        {std::string("PK\x03\x04rest", 8), FileKind::Zip},
        {std::string("PK\x05\x06", 4), FileKind::Zip},
        {std::string("PK\x07\x08", 4), FileKind::Zip},
        {std::string("PK00PK\x03\x04", 8), FileKind::Zip},
        {std::string("PK\x01\x02", 4), FileKind::Unknown},
        {std::string("PK00PK\x01\x02", 8), FileKind::Unknown},
        {"MZ\x90", FileKind::Nsis},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), FileKind::Msi},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), FileKind::Unknown},
        {std::string("\x7F"
                     "ELF\x02\x01",
                     6),
         FileKind::Elf},
        {"#!/bin/sh\n", FileKind::Unknown},
        {"P", FileKind::Unknown},
        {"", FileKind::Unknown},
    };
    for (const auto& test : cases)
        EXPECT_EQ(kind_of(test.bytes), test.kind) << test.bytes;
}

} // namespace
} // namespace brambledock::update
