/*
 * Answers the page's updater commands by reading JSON arguments, calling one shared Updater and
 * turning the result into JSON or an error text. start_updater builds that Updater once from the
 * build's settings, and make_updater_component hands it to every handler. A check stores its offer
 * in the web view's resource table and answers the id, which later commands send back to name the
 * offer. Checks and downloads answer from pool threads, while installations go through
 * run_installation and a detached thread.
 */
#include "commands/updater.h"

#include "commands/update_choices.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"

#include <algorithm>
#include <brambledock/build_settings.h>
#include <chrono>
#include <limits>
#include <thread>

namespace brambledock::commands {
namespace {

using update::CheckOptions;
using update::DownloadEvent;
using update::DownloadEventSink;
using update::DownloadOptions;
using update::HttpHeaders;
using update::LoopbackHttp;
using update::PendingUpdate;
using update::ReleaseFile;
using update::Updater;
using update::UpdaterContext;
using update::UpdaterSettings;

using bridge::Invocation;
using bridge::Json;
using bridge::ResourceId;

// An absent key gives nothing and an empty list gives empty headers, so callers can tell the two
// apart. Pairs keep their order and repeats; names are not checked here.
std::optional<HttpHeaders> headers_argument(const bridge::Arguments& args) {
    auto pairs = args.get_optional<std::vector<std::pair<std::string, std::string>>>("headers");
    if (!pairs)
        return std::nullopt;
    HttpHeaders headers;
    for (auto& [name, value] : *pairs)
        headers.push_back({std::move(name), std::move(value)});
    return headers;
}

std::optional<std::chrono::milliseconds> timeout_argument(const bridge::Arguments& args) {
    const auto milliseconds = args.get_optional<std::uint64_t>("timeout");
    if (!milliseconds)
        return std::nullopt;
    // Beyond any limit a person means; keeps the conversion exact.
    constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Without the cap, 2^63 would turn into a negative duration. 5000 stays 5000 ms, and 2^64 - 1
    // becomes 2^63 - 1 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*milliseconds, longest)));
}

DownloadOptions download_options(const bridge::Arguments& args) {
    DownloadOptions options;
    options.headers = headers_argument(args);
    options.timeout = timeout_argument(args);
    options.restart_after_install = args.get_optional<bool>("restartAfterInstall");
    return options;
}

// The sink owns its channel, because an installation thread may still send events after the
// command's handler has returned.
DownloadEventSink events_to(bridge::Channel channel) {
    return [channel = std::move(channel)](const DownloadEvent& event) {
        channel.send(download_event_json(event));
    };
}

// Runs `work` on its own thread: the installation may end the process from there, and a
// download without a time limit must not hold a worker of the bridge's small pool. The
// answer is given only on failure; success means the program is ending.
void run_installation(bridge::Responder& responder, std::function<Result<Ok>()> work) {
    // The responder is moved out of the caller's reference, so a handler must do everything that
    // can throw over a bad argument before it calls this; until then the bridge can still answer
    // the error.
    std::thread([answer = std::move(responder), work = std::move(work)]() mutable {
        platform::name_current_thread("update-install");
        // An exception leaving a thread's function would terminate the whole program, so both
        // handlers turn it into an answer.
        try {
            auto result = work();
            if (result)
                answer.never_answer();
            else
                answer.reject(result.error());
        } catch (const std::exception& error) {
            answer.reject(error.what());
        } catch (...) {
            answer.reject("the update could not be installed");
        }
    }).detach();
}

} // namespace

Result<std::shared_ptr<const Updater>> start_updater(std::string_view store_url,
                                                     const std::vector<std::string>& arguments,
                                                     std::shared_ptr<update::HostExit> host_exit,
                                                     const std::filesystem::path& data_folder,
                                                     std::optional<std::chrono::milliseconds> stall_limit) {
    auto context = UpdaterContext::for_this_build(arguments);
    if (!context)
        return Error{"cannot start the updater: " + context.error()};
    auto settings = update::store_updater_settings(store_url, build::update_pubkey,
                                                   build::allow_loopback_http ? LoopbackHttp::Allowed
                                                                              : LoopbackHttp::Refused);
    if (!settings)
        return Error{update::updater_settings_error(settings.error())};
    if (stall_limit)
        settings.value().stall_limit = *stall_limit;
    // With no data folder the choice files keep the default of the settings.
    if (!data_folder.empty())
        settings->choice_files = update::OfferChoiceFiles::in(data_folder);
    // A build that requires the signed feed refuses to start without a folder to keep the feed's
    // state in, rather than running without the feed.
    if (build::require_signed_feed) {
        if (data_folder.empty())
            return Error{update::updater_settings_error("the signed update feed needs a data folder")};
        settings->signed_feed = update::SignedFeedSettings{
            std::string(store_url) + "/api/feed.php?name=program",
            std::string(build::update_pubkey),
            data_folder / "update-feed.json",
        };
    }
    // Both results are emptied here, so any change to the settings has to come before this line.
    return std::make_shared<const Updater>(
        Updater::create(std::move(settings).value(), std::move(context).value(), std::move(host_exit)));
}

// Each handler holds its own share of the updater, which therefore lives as long as the component
// or a running installation needs it.
bridge::Component make_updater_component(std::shared_ptr<const Updater> updater) {
    bridge::Component component("updater");

    component.add("check", bridge::RunOn::WorkerPool, [updater](Invocation& call) -> bridge::Payload {
        // The page checks once it has started: the last of the start-up's work, and with the
        // transfer's set-up and receive buffer its largest short-lived allocation. What it
        // freed goes back to the system rather than staying with this worker's arena.
        const struct ReturnFreeMemory {
            // Declared before the other locals, so it is destroyed after them and runs once their
            // memory is free, also when the check finds nothing or throws.
            ~ReturnFreeMemory() { platform::return_free_memory(); }
        } after_check;
        const auto& args = call.args();
        CheckOptions options;
        options.headers = headers_argument(args).value_or(HttpHeaders{});
        options.timeout = timeout_argument(args);
        options.proxy = args.get_optional<std::string>("proxy");
        options.target = args.get_optional<std::string>("target");
        options.allow_downgrades = args.get_optional<bool>("allowDowngrades");

        auto update = bridge::value_or_throw(updater->check(options));
        // A failed check has already thrown above; an empty result means there is no offer, which
        // the page sees as null.
        if (!update)
            return nullptr;
        auto pending = std::make_shared<PendingUpdate>(std::move(*update));
        // The offer enters the table first because the answer must carry its id.
        const auto rid = call.resources().add(pending);
        return update_metadata_json(*pending, rid);
    });

    component.add("download", bridge::RunOn::WorkerPool, [updater](Invocation& call) -> bridge::Payload {
        const auto pending = call.resources().get<PendingUpdate>(call.args().get<ResourceId>("rid"));
        auto events = events_to(call.channel("onEvent"));
        auto release =
            bridge::value_or_throw(updater->download(*pending, download_options(call.args()), events));
        // The answer is the bare id, which the page passes to install as `bytesRid`.
        return call.resources().add(std::make_shared<ReleaseFile>(std::move(release)));
    });

    component.add_deferred("install", [updater](Invocation& call, bridge::Responder& responder) {
        const auto& args = call.args();
        auto pending = call.resources().get<PendingUpdate>(args.get<ResourceId>("updateRid"));
        auto release = call.resources().get<ReleaseFile>(args.get<ResourceId>("bytesRid"));
        const auto restart = args.get_optional<bool>("restartAfterInstall");
        // Everything is captured by value, since the thread can outlive this call and its
        // arguments.
        run_installation(responder, [updater, pending, release, restart] {
            return updater->install(*pending, *release, restart);
        });
    });

    component.add_deferred("download_and_install", [updater](Invocation& call, bridge::Responder& responder) {
        auto pending = call.resources().get<PendingUpdate>(call.args().get<ResourceId>("rid"));
        auto events = events_to(call.channel("onEvent"));
        // The options are read here, while `call` is still valid and a wrong type can still be
        // answered as an argument error.
        auto options = download_options(call.args());
        run_installation(responder,
                         [updater, pending, events = std::move(events), options = std::move(options)] {
                             return updater->download_and_install(*pending, options, events);
                         });
    });

    // Adds the commands on the user's choices, such as skip_version and feed_status, to the same
    // component.
    add_update_choice_commands(component, updater);
    return component;
}

} // namespace brambledock::commands
