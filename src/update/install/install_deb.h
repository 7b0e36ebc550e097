// Installation of a release shipped as a Debian package: the system's package tool replaces
// the installed program (in /usr/bin, owned by root), so the program never writes there itself.
#pragma once

#include "common/result.h"
#include "platform/os/process.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/install/host_exit.h"
#include "update/install/package_tool.h"
#include "update/pending_update.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brambledock::update {

using PackageToolOutcome = platform::ProcessOutcome;

// Runs a command (program path first) to its end, without a shell, its input empty.
using PackageToolRunner = std::function<Result<PackageToolOutcome>(const std::vector<std::string>&)>;

struct PackageSystem {
    PackageToolSetup setup;
    PackageToolRunner run;
};

// This machine: root or not, apt-get or dpkg, and the real runner.
PackageSystem this_package_system();

// `verified` must describe `release` as verification found it. The release must be a Debian
// package; its bytes are copied beside it under a ".deb" name while their digest is
// recomputed, and the package tool is given that copy only when the digests agree. When the
// tool succeeds, the host's exit clean-up runs, `executable` (the installed program's path)
// is started again with the update's program arguments when its relaunch flag is set, and
// the process ends with code 0 through `host`. A refused authorisation or a failure of the
// tool fails with the tool's message; the program keeps running, and the package tool
// leaves the previous version installed.
Result<Ok> install_deb_release(const PendingUpdate& update, const ReleaseFile& release,
                               const VerifiedRelease& verified, const std::filesystem::path& executable,
                               HostExit& host, const PackageSystem& system);

} // namespace brambledock::update
