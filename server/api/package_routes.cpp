// Game packages: "/api/library.php?action=package" hands an owner the package's promise and a
// short-lived download address; "/games/<package>/<file>" serves the file to whoever holds
// a valid address, whole or by range.
#include "release/byte_text.h"
#include "server/api/patch_routes.h"
#include "server/api/proxy_sending.h"
#include "server/api/routes.h"
#include "server/api/stored_file_response.h"
#include "server/http/files/byte_range.h"
#include "server/library/library_store.h"
#include "server/packages/download_address.h"
#include "server/packages/package_store.h"
#include "server/releases/release_store.h"

#include <algorithm>

namespace brambledock::store {

namespace {

// Each group stops at a slash, so "/games/12/a.zip" gives "12" and "a.zip", and a path with a
// further segment does not match.
constexpr const char* package_file_path = R"(/games/([^/]+)/([^/]+))";

bool owns(Database& database, std::int64_t user_id, std::int64_t game_id) {
    const auto owned = owned_game_ids(database, user_id);
    return std::find(owned.begin(), owned.end(), game_id) != owned.end();
}

// The quotes are part of the ETag syntax. Taking the digest as the value ties the tag to the
// file's content, so a range resumed later can be told apart from one of another file.
std::string etag_of(const OfferedPackage& package) {
    return "\"" + package.file_digest + "\"";
}

} // namespace

// The checks run from the request to the data: method, user, id, ownership, then the package. A
// user who does not own the game gets 403 before the package lookup, so the answer does not tell
// them whether a package exists.
void answer_package_request(ApiContext& context, const Request& request, Response& response) {
    if (request.method != "GET") {
        throw StoreError(405, "Méthode non autorisée");
    }
    const auto user = context.require_user(request);
    const auto game_id = parse_id(query_parameter(request.target, "id").value_or(""));
    if (!game_id) {
        throw StoreError(400, "Champ « id » : identifiant de jeu attendu");
    }
    const auto platform = query_parameter(request.target, "platform").value_or(std::string(default_platform));
    auto database = context.database();
    if (!owns(*database, user.id, *game_id)) {
        throw StoreError(403, "Ce jeu n'est pas dans votre bibliothèque");
    }
    const auto package = newest_package(*database, *game_id, platform);
    if (!package) {
        throw StoreError(404, "Aucun paquet de ce jeu pour cette plateforme");
    }
    // The grant binds the address to this package, file name, digest and user, and to an expiry
    // counted from now. add_package_routes rebuilds the first three from the row when the address
    // comes back, so both places must fill them alike.
    const DownloadGrant grant{package->id, package->file_name, package->file_digest, user.id,
                              context.now() + download_address_lifetime_seconds};
    const auto secret = download_secret(*database);
    Json answer = Json::object();
    answer["version"] = package->version;
    answer["size"] = package->file_size;
    answer["installed_size"] = package->installed_size;
    answer["signature"] = release::to_base64(package->signature_text);
    answer["launch"] = package->launch;
    answer["url"] = context.public_url() + download_address_path(secret, grant);
    // The patches come on top of the full package: "url" is already set, so a client with no
    // usable route still has the whole file to fetch. A malformed "from" fails the entire request
    // with 400.
    if (const auto from = query_parameter(request.target, "from")) {
        add_patch_route(context, *database, user.id, *game_id, platform, *from, *package, answer);
    }
    send_json(response, 200, answer);
}

void add_package_routes(Router& router, ApiContext& context) {
    // The path names a row; the file on disk is found through it, never through the path.
    router.get(package_file_path, [&](const Request& request, Response& response) {
        const auto id = parse_id(request.matches[1]);
        std::optional<OfferedPackage> package;
        std::string secret;
        // An unreadable id skips the database and ends in the same 404 as an unknown one. The
        // database handle lives only inside this block, so it is given back before the file is
        // sent.
        if (id) {
            auto database = context.database();
            package = package_by_id(*database, *id);
            if (package) {
                secret = download_secret(*database);
            }
        }
        // The name in the path must be the row's own, so a right id with another name is also a
        // 404. The test on package comes first because the name is read through it.
        if (!package || package->file_name != request.matches[2]) {
            throw StoreError(404, "Fichier introuvable");
        }
        const auto presented = read_presented_address(request.target);
        // This route reads no session, so the user and expiry stay 0 here. What the client
        // presented is passed separately, with the current time.
        const DownloadGrant grant{package->id, package->file_name, package->file_digest, 0, 0};
        if (!presented || !address_is_valid(secret, grant, *presented, context.now())) {
            throw StoreError(403, "Adresse de téléchargement invalide ou expirée");
        }
        // The stored file is named by its digest, while the client is given the readable file
        // name.
        send_stored_file(request, response, context.release_folder() / package->file_digest,
                         package->file_size, etag_of(*package), package->file_name,
                         context.settings().accel_redirect_prefix);
    });
}

} // namespace brambledock::store
