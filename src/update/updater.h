// The self-update as the host uses it: settings read once at start-up, then check, download
// (with verification) and installation. The command layer only turns JSON arguments into
// these calls and their answers back into JSON (commands/updater.h).
#pragma once

#include "common/build_info.h"
#include "common/result.h"
#include "update/check/check.h"
#include "update/check/signed_feed.h"
#include "update/delivery_names.h"
#include "update/download/download.h"
#include "update/install/host_exit.h"
#include "update/install/install_gate.h"
#include "update/pending_update.h"
#include "update/settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

// What the updater needs to know about the running program and its machine.
struct UpdaterContext {
    BuildInfo build;
    std::vector<std::string> program_args; // the command line without the program path
    std::filesystem::path executable;      // replaced by an installation, then started again
    std::filesystem::path temp_root;       // where release files are downloaded
    std::uint64_t max_download_bytes = 0;  // larger release files are refused

    // This build's constants, the running executable and the user's temporary directory.
    static Result<UpdaterContext> for_this_build(std::vector<std::string> program_args);
};

// Given by the caller of the download commands; all optional.
struct DownloadOptions {
    std::optional<HttpHeaders> headers; // replace the update's headers for this download
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<bool> restart_after_install; // replaces the relaunch flag (true by default)
};

// The update as a download works on it: a copy with the request's overrides applied; the
// kept update itself never changes.
PendingUpdate with_download_options(PendingUpdate update, const DownloadOptions& options);

// Shared by worker threads: every member function is const. The only state kept between calls
// is the install gate: one installation at a time, and none once one has replaced the program.
class Updater {
public:
    // Reads the updater settings (the JSON object of the configuration's updater section).
    // The failure text is the one to print when start-up fails because of them.
    static Result<Updater> create(std::string_view settings_json, LoopbackHttp loopback_http,
                                  UpdaterContext context, std::shared_ptr<HostExit> host);
    // The same with settings already made (a build's own, see store_updater_settings()).
    static Updater create(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HostExit> host) {
        return Updater(std::move(settings), std::move(context), std::move(host));
    }

    // An update to offer, nothing when there is none, or the failure text. A release the player
    // skipped, or whose phased rollout has not reached this installation, is not offered.
    Result<std::optional<PendingUpdate>> check(const CheckOptions& options) const;

    // Keeps `update`'s version as skipped: no release up to it is offered from then on.
    // Refused for a critical release, and where no data folder keeps the choice.
    Result<Ok> skip(const PendingUpdate& update) const;

    // How fresh the signed feed is, or nothing when the build does not require one.
    std::optional<FeedFreshness> feed_freshness() const;

    // Downloads and verifies the release; events reach `on_event` in order and "Finished"
    // comes before verification. Answers the verified file.
    Result<ReleaseFile> download(const PendingUpdate& update, const DownloadOptions& options,
                                 const DownloadEventSink& on_event) const;

    // Verifies `release` again and installs it. Success means the program is ending (with
    // code 0, the new one started when the relaunch flag is set): give no answer. On
    // failure the program keeps running, unchanged unless the text says otherwise. Refused
    // with install_running_text while another installation runs or after one succeeded.
    Result<Ok> install(const PendingUpdate& update, const ReleaseFile& release,
                       std::optional<bool> restart_after_install) const;

    // download() then install(), with the request's overrides applied to both; the install
    // gate is taken before the download, so a second call is refused at once.
    Result<Ok> download_and_install(const PendingUpdate& update, const DownloadOptions& options,
                                    const DownloadEventSink& on_event) const;

    const UpdaterSettings& settings() const { return m_settings; }
    const UpdaterContext& context() const { return m_context; }

private:
    Updater(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HostExit> host)
        : m_settings(std::move(settings)), m_context(std::move(context)), m_host(std::move(host)),
          m_install_gate(std::make_shared<InstallGate>()) {}

    struct VerifiedDownload;
    Result<VerifiedDownload> download_verified(const PendingUpdate& copy,
                                               const DownloadEventSink& on_event) const;
    Result<Ok> install_with_pass(InstallGate::Pass& pass, const PendingUpdate& copy,
                                 const ReleaseFile& release, const VerifiedRelease& verified) const;

    UpdaterSettings m_settings;
    UpdaterContext m_context;
    std::shared_ptr<HostExit> m_host;
    std::shared_ptr<InstallGate> m_install_gate;
};

} // namespace brambledock::update
