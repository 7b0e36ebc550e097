// Two folders trading places in one step, so that whoever looks at either name sees the old
// contents or the new, never a mix: how an updated game replaces the installed one.
#pragma once

#include "common/result.h"

#include <filesystem>

namespace brambledock::platform {

// Afterwards `live` holds what `staged` held and `staged` what `live` held. Both must exist,
// on one file system. Linux: one renameat2(RENAME_EXCHANGE), atomic even across a crash.
// Windows has no such call: the old folder steps aside, the staged one takes its name, then
// the old one takes the staged name, with a record beside `live` until the new folder is in
// place, so that finish_folder_exchange() at the next start can complete an exchange a crash
// cut short. Refused (a file in `live` held open), `live` keeps the old version.
Result<Ok> exchange_folders(const std::filesystem::path& live, const std::filesystem::path& staged);

// Completes an exchange of `live` that a crash interrupted (Windows: the record says how far
// it went; the staged folder was complete before the first rename, so the exchange is
// finished, or undone when the staged folder can no longer take the live name); does nothing
// when none was under way, and always on Linux.
Result<Ok> finish_folder_exchange(const std::filesystem::path& live);

// finish_folder_exchange() for every folder of `parent` whose exchange a crash interrupted: at
// start, before anything looks for them. Each is tried; the first failure is answered.
Result<Ok> finish_folder_exchanges_in(const std::filesystem::path& parent);

} // namespace brambledock::platform
