/*
 * Adds the skip_version and feed_status commands to a component made elsewhere. Both lambdas share
 * ownership of the updater.
 */
#include "commands/update_choices.h"

namespace brambledock::commands {
namespace {

bridge::Json seconds_or_null(const std::optional<std::int64_t>& seconds) {
    // A default-built Json is null, so a time of 0 stays distinct from no time.
    return seconds ? bridge::Json(*seconds) : bridge::Json();
}

} // namespace

void add_update_choice_commands(bridge::Component& component,
                                std::shared_ptr<const update::Updater> updater) {
    component.add(
        "skip_version", bridge::RunOn::WorkerPool, [updater](bridge::Invocation& call) -> bridge::Payload {
            // The page sends only an id; the pending update itself is looked up among the call's
            // resources.
            const auto pending =
                call.resources().get<update::PendingUpdate>(call.args().get<bridge::ResourceId>("rid"));
            bridge::value_or_throw(updater->skip(*pending));
            return nullptr;
        });

    component.add("feed_status", bridge::RunOn::WorkerPool,
                  [updater](bridge::Invocation&) -> bridge::Payload {
                      const auto freshness = updater->feed_freshness();
                      // No freshness gives a bare null, unlike an object whose two times are null.
                      if (!freshness)
                          return nullptr;
                      return bridge::Json{{"verifiedAt", seconds_or_null(freshness->verified_at)},
                                          {"uncheckedSince", seconds_or_null(freshness->unverified_since)}};
                  });
}

} // namespace brambledock::commands
