/*
 * Offers game patches and serves their files. add_patch_route extends the package answer with the
 * chain of patches from the installed version to the newest one, giving each step an address that
 * expires. add_patch_routes receives those addresses later, finds the patch by the id in the path,
 * checks the address against a grant rebuilt from the row, and sends the file. The two halves
 * share the download secret and grant_of, so a change to the grant affects issuing and checking
 * together.
 */
#include "server/api/patch_routes.h"

#include "release/byte_text.h"
#include "server/api/routes.h"
#include "server/api/stored_file_response.h"
#include "server/packages/download_address.h"
#include "server/packages/patch_store.h"
#include "server/releases/release_formats.h"

namespace brambledock::store {

namespace {

constexpr const char* patch_file_path = R"(/game-patches/([^/]+)/([^/]+))";

// Issuing passes the real user and expiry, while checking passes 0 for both. The last field is
// true on both sides, and the package grants do not set it.
DownloadGrant grant_of(const OfferedPatch& patch, std::int64_t user_id, std::int64_t expires_at) {
    return DownloadGrant{patch.id, patch.file_name, patch.file_digest, user_id, expires_at, true};
}

} // namespace

void add_patch_route(ApiContext& context, Database& database, std::int64_t user_id, std::int64_t game_id,
                     const std::string& platform, std::string_view from, const OfferedPackage& newest,
                     Json& answer) {
    const auto version = parse_semantic_version(from);
    if (!version) {
        throw StoreError(400, "Champ « from » : version attendue (comme 1.2.0)");
    }
    // The version is written back from its parsed form, so the lookup gets one normal spelling and
    // not the client's raw text.
    const auto route = patch_route(database, game_id, platform, version->to_string(), newest.version);
    if (route.empty()) {
        return;
    }
    const auto secret = download_secret(database);
    // Taken once before the loop, so the addresses of all steps expire at the same moment.
    const auto expires_at = context.now() + download_address_lifetime_seconds;
    Json steps = Json::array();
    for (const auto& patch : route) {
        steps.push_back(
            Json{{"from", patch.from},
                 {"version", patch.version},
                 {"size", patch.file_size},
                 {"signature", release::to_base64(patch.signature_text)},
                 {"url", context.public_url() +
                             download_address_path(secret, grant_of(patch, user_id, expires_at))}});
    }
    answer["patches"] = std::move(steps);
}

void add_patch_routes(Router& router, ApiContext& context) {
    // The path names a row; the file on disk is found through it, never through the path.
    router.get(patch_file_path, [&](const Request& request, Response& response) {
        const auto id = parse_id(request.matches[1]);
        std::optional<OfferedPatch> patch;
        std::string secret;
        // Patch and secret are copied out so that the database handle ends with the block, before
        // the address check and the sending.
        if (id) {
            auto database = context.database();
            patch = patch_by_id(*database, *id);
            if (patch) {
                secret = download_secret(*database);
            }
        }
        if (!patch || patch->file_name != request.matches[2]) {
            throw StoreError(404, "Fichier introuvable");
        }
        const auto presented = read_presented_address(request.target);
        if (!presented || !address_is_valid(secret, grant_of(*patch, 0, 0), *presented, context.now())) {
            throw StoreError(403, "Adresse de téléchargement invalide ou expirée");
        }
        send_stored_file(request, response, context.release_folder() / patch->file_digest, patch->file_size,
                         "\"" + patch->file_digest + "\"", patch->file_name,
                         context.settings().accel_redirect_prefix);
    });
}

} // namespace brambledock::store
