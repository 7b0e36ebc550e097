// The data folder holds the store session (the cookie database) and local storage: nobody
// but this user may read it.
#pragma once

#include "common/result.h"

#include <filesystem>

namespace brambledock::platform {

// Creates `folder` (and any missing parent) so that only this user can enter it (0700), and
// tightens an existing folder of ours that older versions left open to others.
Result<Ok> prepare_private_data_folder(const std::filesystem::path& folder);

// From now on, files and folders this process and the processes it starts create (the web
// view's network and web processes write the cookie database and local storage) are
// private to this user: the umask removes every group and other permission.
void create_files_privately();

} // namespace brambledock::platform
