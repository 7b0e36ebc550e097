/*
 * Turns the games component's plain outcome and progress values into JSON objects for the page.
 * outcome_json writes the status word first and then adds just the fields that go with that
 * status, so the page must read "status" before looking for others. progress_json has one fixed
 * shape. Both build a new object per call and share no state.
 */
#include "commands/games/page_messages.h"

#include <string_view>

namespace brambledock::commands {
namespace {

std::string_view status_name(games::OutcomeStatus status) {
    using enum games::OutcomeStatus;
    switch (status) {
    case Installed:
        return "installed";
    case Paused:
        return "paused";
    case Cancelled:
        return "cancelled";
    case Failed:
        return "failed";
    case Intact:
        return "intact";
    case Damaged:
        return "damaged";
    case Repaired:
        return "repaired";
    case Moved:
        return "moved";
    case Updated:
        return "updated";
    }
    // Reached only by a status that no case lists.
    return "failed";
}

} // namespace

bridge::Json outcome_json(const games::Outcome& outcome) {
    using enum games::OutcomeStatus;
    bridge::Json message = {{"status", status_name(outcome.status)}};
    switch (outcome.status) {
    case Failed:
        message["reason"] = outcome.reason;
        message["message"] = outcome.message;
        break;
    case Installed:
        message["version"] = outcome.version;
        message["size"] = outcome.size;
        break;
    case Damaged:
    case Repaired:
        message["files"] = outcome.files;
        break;
    case Moved:
        message["folder"] = outcome.folder;
        break;
    case Updated:
        message["route"] = outcome.route;
        message["version"] = outcome.version;
        // Without a notice the key is absent, rather than present with an empty string.
        if (!outcome.notice.empty()) {
            message["notice"] = outcome.notice;
        }
        break;
    case Paused:
    case Cancelled:
    case Intact:
        break;
    }
    return message;
}

bridge::Json progress_json(const games::Progress& progress) {
    bridge::Json message = {{"done", progress.done},
                            {"total", progress.total},
                            {"bytesPerSecond", progress.bytes_per_second},
                            {"secondsLeft", nullptr}};
    // Tests whether an estimate is present, not its value: 0 seconds is sent as 0, and null stays
    // for no estimate.
    if (progress.seconds_left) {
        message["secondsLeft"] = *progress.seconds_left;
    }
    return message;
}

} // namespace brambledock::commands
