// "/api/library.php?action=list|buy": the signed-in user's games (and, for a platform, their
// newest packaged versions).
#include "server/api/routes.h"
#include "server/library/library_store.h"
#include "server/packages/package_store.h"

namespace brambledock::store {

namespace {

constexpr const char* library_path = R"(/api/library\.php)";

// Takes the ids of a purchase from the JSON body. A missing field and a wrongly shaped one give
// two different 400 messages. An empty list passes, and duplicates are kept in the order sent.
std::vector<std::int64_t> read_game_ids(const Request& request) {
    const auto body = read_json_object(request);
    if (!body.contains("game_ids")) {
        throw StoreError(400, "Champ manquant : « game_ids »");
    }
    const StoreError wrong_shape(400, "Champ « game_ids » : liste d'identifiants attendue");
    const auto& list = body.at("game_ids");
    if (!list.is_array()) {
        throw wrong_shape;
    }
    std::vector<std::int64_t> ids;
    for (const auto& id : list) {
        // One bad element refuses the whole list, so a purchase never goes on with part of what
        // was asked: [3, "8"] and [3, 1.5] both give 400.
        if (!id.is_number_integer()) {
            throw wrong_shape;
        }
        ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

// The separator is added only once the text has content, so {3, 8} gives "3, 8" and an empty list
// gives an empty text.
std::string joined(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const auto id : ids) {
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    }
    return text;
}

} // namespace

// One handler serves GET and POST, because the action and not the method picks the work. "package"
// leaves before the method check below, since answer_package_request makes its own.
void add_library_routes(Router& router, ApiContext& context) {
    const auto handler = [&](const Request& request, Response& response) {
        const auto action = query_parameter(request.target, "action").value_or("");
        if (action == "package") {
            answer_package_request(context, request, response);
            return;
        }
        if (action != "list" && action != "buy") {
            throw StoreError(400, "Action inconnue");
        }
        // Both sides must agree: GET with "buy" and POST with "list" each give 405. This runs
        // before the user is looked up, so a wrong method is refused the same way whether signed
        // in or not.
        if ((action == "buy") != (request.method == "POST")) {
            throw StoreError(405, "Méthode non autorisée");
        }
        const auto user = context.require_user(request);
        if (action == "list") {
            auto database = context.database();
            const auto owned = owned_game_ids(*database, user.id);
            Json answer{{"owned", owned}};
            // Given a platform, the newest version of each owned game with a package for it, so
            // that the library learns which installed games are behind in one request.
            if (const auto platform = query_parameter(request.target, "platform")) {
                Json newest = Json::object();
                for (const auto& [game_id, version] : newest_versions(*database, owned, *platform)) {
                    // JSON object keys are text, so game 12 appears under "12".
                    newest[std::to_string(game_id)] = version;
                }
                answer["newest"] = newest;
            }
            send_json(response, 200, answer);
            return;
        }
        const auto ids = read_game_ids(request);
        auto database = context.database();
        const auto purchase = buy_games(*database, user.id, ids, context.now());
        // Unknown ids turn the whole answer into a 400 that carries them twice, in the message for
        // people and under "unknown" for the client.
        if (!purchase.unknown.empty()) {
            throw StoreError(400, "Jeux inconnus : " + joined(purchase.unknown))
                .with("unknown", purchase.unknown);
        }
        send_json(response, 200, Json{{"added", purchase.added}});
    };
    router.get(library_path, handler);
    router.post(library_path, handler);
}

} // namespace brambledock::store
