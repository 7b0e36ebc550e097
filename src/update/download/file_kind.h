// What a release file is, told by its first bytes.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace brambledock::update {

enum class FileKind {
    Zip,  // "PK" 03 04 / 05 06 / 07 08, or a spanned archive's "PK00PK" 03 04
    Nsis, // "MZ": a Windows executable, taken as an NSIS installer
    Msi,  // the compound-file signature D0 CF 11 E0 A1 B1 1A E1
    Elf,  // 7F "ELF": a program for this platform
    Unknown,
};

inline constexpr std::string_view invalid_format_text = "invalid updater binary format";

FileKind detect_file_kind(std::span<const std::byte> first_bytes);
Result<FileKind> detect_file_kind(const std::filesystem::path& file);

} // namespace brambledock::update
