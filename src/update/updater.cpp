/*
 * Finds, downloads and installs updates of the running program. create() parses the settings and
 * clears what an earlier run left on disk; check() then yields at most one offer, after the signed
 * feed and the skip and rollout rules have had their say. The offer travels on as a PendingUpdate,
 * which holds the key, signature and options the later steps need. download() and install() can be
 * far apart, so each verifies the file, while download_and_install() verifies once. Both
 * installing calls go through the same gate.
 */
#include "update/updater.h"

#include "platform/files/files.h"
#include "platform/os/process.h"
#include "update/check/signed_feed.h"
#include "update/offer_choices.h"
#ifdef _WIN32
#include "update/install/install_windows.h"
#else
#include "update/install/install_deb.h"
#include "update/install/install_linux.h"
#endif

#include <algorithm>
#include <brambledock/build_settings.h>
#include <chrono>

namespace brambledock::update {

Result<UpdaterContext> UpdaterContext::for_this_build(std::vector<std::string> program_args) {
    auto executable = platform::executable_path();
    if (!executable)
        return Error{executable.error()};
    std::error_code error;
    // This form reports a failure through the error code instead of throwing, so it can be
    // returned as a Result like the others.
    auto temp_root = std::filesystem::temp_directory_path(error);
    if (error)
        return Error{"cannot find the temporary directory: " + error.message()};
    return UpdaterContext{
        .build = this_build(),
        .program_args = std::move(program_args),
        .executable = std::move(executable).value(),
        .temp_root = std::move(temp_root),
        .max_download_bytes = build::max_download_bytes,
    };
}

// Takes the update by value, so the caller's offer stays as it was. An option that is not set
// leaves the update's own value in place; headers that are set replace the old ones as a whole and
// are not merged.
PendingUpdate with_download_options(PendingUpdate update, const DownloadOptions& options) {
    if (options.headers)
        update.headers = *options.headers;
    if (options.timeout)
        update.timeout = options.timeout;
    if (options.restart_after_install)
        update.relaunch = *options.restart_after_install;
    return update;
}

Result<Updater> Updater::create(std::string_view settings_json, LoopbackHttp loopback_http,
                                UpdaterContext context, std::shared_ptr<HostExit> host) {
    auto settings = parse_updater_settings(settings_json, loopback_http);
    // A settings error returns before any cleanup, so no file is removed on behalf of settings
    // that cannot be used.
    if (!settings)
        return Error{updater_settings_error(settings.error())};
    // What an earlier run cut short: downloads, and a replacement of the program in progress.
    if (!context.temp_root.empty())
        remove_leftover_release_directories(context.temp_root, context.build.product_name);
    // Each cleanup is skipped when its path is empty. Both read the context, so they must come
    // before it is moved into the Updater.
    if (!context.executable.empty())
        platform::remove_abandoned_replacements(context.executable);
    return Updater(std::move(settings).value(), std::move(context), std::move(host));
}

namespace {

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

Result<std::optional<PendingUpdate>> Updater::check(const CheckOptions& options) const {
    auto offered = check_for_update(m_settings, m_context.build, m_context.program_args, options);
    if (!offered)
        return offered;
    // One reading of the clock serves both the feed and the rollout, so the two judge the offer at
    // the same moment.
    const auto now = unix_now();
    if (m_settings.signed_feed) {
        // The offer is passed on even when it is empty, and the result replaces it. This comes
        // before the skip and rollout rules, so that those see only what the feed let through.
        offered = hold_to_signed_feed(*m_settings.signed_feed, m_settings, m_context.build, options,
                                      std::move(offered).value(), now);
        if (!offered)
            return offered;
    }
    if (!offered.value() || !m_settings.choice_files)
        return offered;
    const auto& offer = *offered.value();
    const auto& files = *m_settings.choice_files;
    // The bucket is drawn only once a phased release is offered to it.
    const auto bucket = offer.rollout && !offer.critical ? rollout_bucket(files.bucket) : std::nullopt;
    // A withheld offer is reported as a success without an update, just as when none was offered.
    // A critical release, or one without a rollout, comes here with no bucket.
    if (withheld(offer, read_skipped_version(files.skipped), bucket, now) != Withheld::No)
        return std::optional<PendingUpdate>{};
    return offered;
}

Result<Ok> Updater::skip(const PendingUpdate& update) const {
    if (update.critical)
        return Error{std::string(critical_not_skipped_text)};
    if (!m_settings.choice_files)
        return Error{std::string("no data folder keeps a skipped version")};
    return skip_version(m_settings.choice_files->skipped, update);
}

std::optional<FeedFreshness> Updater::feed_freshness() const {
    if (!m_settings.signed_feed)
        return std::nullopt;
    // The namespace is needed: inside the member function the bare name would find the member
    // itself.
    return update::feed_freshness(*m_settings.signed_feed);
}

namespace {

ReleaseSignature signature_of(const PendingUpdate& update) {
    return {update.pubkey, update.signature, update.version,
            update.require_signed_version ? release::RequireSignedVersion::Yes
                                          : release::RequireSignedVersion::No};
}

// The signature check, then the feed's digest and size when the signed feed listed the file.
Result<VerifiedRelease> verify_listed_release(const std::filesystem::path& file,
                                              const PendingUpdate& update) {
    auto verified = verify_release_file(file, signature_of(update));
    // Without a listed file the signature check is all there is. Otherwise the listed digest and
    // size are compared with those the signature check found for this file.
    if (!verified || !update.listed_file)
        return verified;
    if (auto listed = check_listed_file(*update.listed_file, verified->digest, verified->size); !listed)
        return Error{listed.error()};
    return verified;
}

// A packaged program is replaced by the system's package tool; any other replaces its own file.
// On Windows the release's installer does the replacing, started through the shell.
Result<Ok> install_for_kind(const UpdaterContext& context, const PendingUpdate& update,
                            const ReleaseFile& release, const VerifiedRelease& verified, HostExit& host) {
#ifdef _WIN32
    (void)context;
    return install_windows_release(update, release, verified, this_windows_shell(), host);
#else
    if (context.build.installer_kind == "deb")
        return install_deb_release(update, release, verified, context.executable, host,
                                   this_package_system());
    return install_release(update, release, verified, context.executable, host);
#endif
}

} // namespace

struct Updater::VerifiedDownload {
    ReleaseFile release;
    VerifiedRelease verified;
};

// The cap is the smaller of two sizes: with a program limit of 100 bytes, a listed size of 40
// gives 40, and a listed size of 400 still gives 100. The file is returned only once it has been
// verified.
Result<Updater::VerifiedDownload> Updater::download_verified(const PendingUpdate& copy,
                                                             const DownloadEventSink& on_event) const {
    // A file the signed feed lists is cut at its listed size.
    const auto max_bytes = copy.listed_file ? std::min(m_context.max_download_bytes, copy.listed_file->size)
                                            : m_context.max_download_bytes;
    auto release =
        download_release(copy, m_context.build.user_agent(), {m_context.temp_root, max_bytes}, on_event);
    if (!release)
        return Error{release.error()};
    auto verified = verify_listed_release(release->file(), copy);
    if (!verified)
        return Error{verified.error()};
    return VerifiedDownload{std::move(release).value(), verified.value()};
}

// Does not enter the install gate, as it replaces nothing. The verification result is dropped
// here, and install() works it out anew.
Result<ReleaseFile> Updater::download(const PendingUpdate& update, const DownloadOptions& options,
                                      const DownloadEventSink& on_event) const {
    auto downloaded = download_verified(with_download_options(update, options), on_event);
    if (!downloaded)
        return Error{downloaded.error()};
    return std::move(downloaded->release);
}

Result<Ok> Updater::install(const PendingUpdate& update, const ReleaseFile& release,
                            std::optional<bool> restart_after_install) const {
    DownloadOptions options;
    options.restart_after_install = restart_after_install;
    const auto copy = with_download_options(update, options);
    // The bytes may have been downloaded long ago: check them again before they replace anything.
    auto pass = m_install_gate->enter();
    if (!pass)
        return Error{std::string(install_running_text)};
    auto verified = verify_listed_release(release.file(), copy);
    if (!verified)
        return Error{verified.error()};
    return install_with_pass(*pass, copy, release, verified.value());
}

Result<Ok> Updater::install_with_pass(InstallGate::Pass& pass, const PendingUpdate& copy,
                                      const ReleaseFile& release, const VerifiedRelease& verified) const {
    // Once the program file has been replaced (the release is kept from then on) the gate stays
    // closed, whether the process then ends, fails to start the new program, or unwinds.
    struct CloseForGoodWhenReplaced {
        InstallGate::Pass& pass;
        const ReleaseFile& release;
        // Runs on return and on an exception alike, after install_for_kind() is done, so kept()
        // tells the final state. If the release was not kept, the pass is not marked as succeeded.
        ~CloseForGoodWhenReplaced() {
            if (release.kept())
                pass.succeeded();
        }
    } guard{pass, release};
    return install_for_kind(m_context, copy, release, verified, *m_host);
}

Result<Ok> Updater::download_and_install(const PendingUpdate& update, const DownloadOptions& options,
                                         const DownloadEventSink& on_event) const {
    // The gate is entered before the download, so a call made during another installation fails at
    // once instead of fetching a file it could not install.
    auto pass = m_install_gate->enter();
    if (!pass)
        return Error{std::string(install_running_text)};
    const auto copy = with_download_options(update, options);
    auto downloaded = download_verified(copy, on_event);
    if (!downloaded)
        return Error{downloaded.error()};
    return install_with_pass(*pass, copy, downloaded->release, downloaded->verified);
}

} // namespace brambledock::update
