// The `updater` component of the command bridge: plugin:updater|check, |download, |install
// and |download_and_install, each a thin adapter over Updater (JSON arguments in, library
// call, JSON answer or error text out). Offered updates and downloaded release files live in
// the calling web view's resource table.
#pragma once

#include "bridge/component.h"
#include "update/install/host_exit.h"
#include "update/updater.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::commands {

// The updater as the program starts it: this build's updater settings for the store server at
// `store_url`, the running executable, the user's temporary directory, the program's
// `arguments` (passed on to the new version) and the host's ending. Fails with the text to
// print when start-up stops because of it (an insecure endpoint, for example). A build that
// requires the signed feed keeps what it has seen of it in `data_folder`; a test build's
// `stall_limit` replaces the settings' own.
Result<std::shared_ptr<const update::Updater>>
start_updater(std::string_view store_url, const std::vector<std::string>& arguments,
              std::shared_ptr<update::HostExit> host_exit, const std::filesystem::path& data_folder = {},
              std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);

// check and download run on the bridge's worker threads. install and download_and_install do
// not answer when they succeed (the program ends inside them), so they run on a thread of
// their own and answer only their failures.
bridge::Component make_updater_component(std::shared_ptr<const update::Updater> updater);

} // namespace brambledock::commands
