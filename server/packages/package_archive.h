// What publishing checks inside a game package before recording it.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string_view>

namespace brambledock::store {

// ".tar.zst", ".tar.gz" or ".zip" (any letter case), the packages the desktop program unpacks.
bool is_package_file_name(std::string_view name);

// Reads the archive's entry list (not its data) and checks that it names `launch` (a
// normalised relative path) as a regular file and no entry the program would refuse, judged
// by the program's own check (games/archive_entry_check.h). The error is an English text for
// the operator.
Result<Ok> check_package_holds_program(const std::filesystem::path& archive, std::string_view launch);

} // namespace brambledock::store
