// Safe extraction of a release ZIP into the update's private directory.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace brambledock::update {

inline constexpr std::string_view installer_not_in_archive_text =
    "binary for the current target not found in the archive";

// Extracts every entry of `archive` under `directory` (which should be empty and private).
// Entries with an absolute name or a ".." component, and links that lead out of the
// directory, are refused before anything of theirs is written; nothing is ever written through
// a link. Answers the regular files written, in archive order.
Result<std::vector<std::filesystem::path>> extract_zip(const std::filesystem::path& archive,
                                                       const std::filesystem::path& directory);

// The first file with the extension "exe" or "msi" (any case): the Windows installer.
std::optional<std::filesystem::path> find_windows_installer(const std::vector<std::filesystem::path>& files);

// The first file named after the product (any case): the program itself, on this platform.
std::optional<std::filesystem::path> find_program(const std::vector<std::filesystem::path>& files,
                                                  std::string_view product_name);

} // namespace brambledock::update
