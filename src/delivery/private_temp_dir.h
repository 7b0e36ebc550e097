// The directory a release is written to: in the user's temporary directory, named
// "<product>-<version>-updater-<six random letters and digits>", readable by this user only.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace brambledock::delivery {

// Six characters from [A-Za-z0-9], drawn without bias from `random_byte`.
std::string random_alphanumeric(std::size_t count, const std::function<unsigned char()>& random_byte);

std::string updater_directory_name(std::string_view product_name, std::string_view version,
                                   std::string_view suffix);

// Creates a fresh private (0700) directory under `parent`, retrying with another suffix should
// the name exist already.
Result<std::filesystem::path> create_updater_directory(const std::filesystem::path& parent,
                                                       std::string_view product_name,
                                                       std::string_view version);

} // namespace brambledock::delivery
