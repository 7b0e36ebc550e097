// Installation on this platform: the release file is the new program itself (an ELF
// executable, or a ZIP holding one named after the product). It replaces the running
// executable in one rename, and the program restarts from it.
#pragma once

#include "common/result.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/install/host_exit.h"
#include "update/pending_update.h"

#include <filesystem>

namespace brambledock::update {

// `verified` must describe `release` as verification found it: a plain executable is copied
// beside `executable` while its digest is recomputed, and nothing is replaced unless the
// digests agree. Once it is replaced, the host's exit clean-up runs, `executable` is started
// again with the update's program arguments when its relaunch flag is set, and the process
// ends with code 0 (through `host`). Success therefore means "the program is ending": the
// caller gives no answer. On failure nothing has changed if the executable could not be
// replaced; if only the new program could not be started, it is installed and the clean-up
// has run.
Result<Ok> install_release(const PendingUpdate& update, const ReleaseFile& release,
                           const VerifiedRelease& verified, const std::filesystem::path& executable,
                           HostExit& host);

// The last step of every installation, once the new version is in place: start `executable`
// again with the update's program arguments when its relaunch flag is set, else run the exit
// clean-up; either way the process ends with code 0 through `host`. An error means the new
// program could not be started.
Result<Ok> relaunch_or_exit(const PendingUpdate& update, const std::filesystem::path& executable,
                            HostExit& host);

} // namespace brambledock::update
