// The minisign signature a publishing command is given: read whole, refused when it cannot be
// read or is too large to be one (release_store.h's bound).
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string>

namespace brambledock::store {

Result<std::string> read_signature_file(const std::filesystem::path& path);

} // namespace brambledock::store
