// Installation on this platform: the release file is the new program itself (an ELF
// executable, or a ZIP holding one named after the product). It replaces the running
// executable in one rename, and the program restarts from it.
#pragma once

#include "common/result.h"
#include "update/download.h"
#include "update/host_exit.h"
#include "update/pending_update.h"
#include "update/release_verification.h"

#include <filesystem>

namespace brambledock::update {

// `verified` must describe `release` as verification found it: a plain executable is copied
// beside `executable` while its digest is recomputed, and nothing is replaced unless the
// digests agree. On success runs the host's exit clean-up, starts `executable` again with the
// update's program arguments when its relaunch flag is set, and ends the process with code 0.
// Returns only on failure; if the executable could not be replaced, nothing has changed.
Result<Ok> install_release(const PendingUpdate& update, const ReleaseFile& release,
                           const VerifiedRelease& verified, const std::filesystem::path& executable,
                           HostExit& host);

} // namespace brambledock::update
