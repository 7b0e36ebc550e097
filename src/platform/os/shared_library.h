// Shared libraries opened when first needed rather than at start-up, so that a program that
// rarely needs one does not map it (and everything it depends on) in every run.
#pragma once

#include "common/result.h"

#include <string>

namespace brambledock::platform {

// Opens the library by its file name (searched as the system searches for linked libraries)
// and keeps it for the rest of the process.
Result<void*> open_shared_library(const std::string& file_name);

// The address of `symbol` in a library open_shared_library returned.
Result<void*> shared_library_symbol(void* library, const std::string& symbol);

} // namespace brambledock::platform
