/*
 * Builds the JSON answer the page receives about an update, its members in the order assigned,
 * since ordered_json keeps insertion order.
 */
#include "update/pending_update.h"

namespace brambledock::update {

nlohmann::ordered_json update_metadata_json(const PendingUpdate& update, std::uint64_t rid) {
    nlohmann::ordered_json metadata;
    metadata["rid"] = rid;
    metadata["currentVersion"] = update.current_version;
    metadata["version"] = update.version;
    // A missing date stays as a JSON null, unlike `critical`, which is left out unless true.
    metadata["date"] =
        update.date_text ? nlohmann::ordered_json(*update.date_text) : nlohmann::ordered_json();
    metadata["body"] = update.notes ? nlohmann::ordered_json(*update.notes) : nlohmann::ordered_json();
    metadata["rawJson"] = update.raw_json;
    if (update.critical)
        metadata["critical"] = true;
    return metadata;
}

} // namespace brambledock::update
