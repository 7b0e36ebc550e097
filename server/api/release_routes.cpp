// "/api/updates.php" and the release files its manifest points to.
#include "server/api/proxy_sending.h"
#include "server/api/routes.h"
#include "server/releases/release_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brambledock::store {

namespace {

constexpr const char* manifest_path = R"(/api/updates\.php)";
constexpr const char* file_path = R"(/releases/([^/]+)/([^/]+))";

} // namespace

// Registers the update manifest and the downloads it points to. Neither route asks for a signed-in
// user or a signed address.
void add_release_routes(Router& router, ApiContext& context) {
    router.get(manifest_path, [&](const Request&, Response& response) {
        auto database = context.database();
        const auto manifest = latest_manifest(*database, context.public_url());
        if (!manifest) {
            response.status = 204; // nothing to offer
            return;
        }
        send_json(response, 200, *manifest);
    });

    // The path names a row; the file on disk is found through it, never through the path,
    // so no request can reach another file.
    router.get(file_path, [&](const Request& request, Response& response) {
        const auto id = parse_id(request.matches[1]);
        std::optional<ReleaseFile> file;
        if (id) {
            auto database = context.database();
            // The lookup takes the id and the requested name together, and a failure of either
            // ends in the 404 below.
            file = find_release_file(*database, context.release_folder(), *id, request.matches[2]);
        }
        if (!file) {
            throw StoreError(404, "Fichier introuvable");
        }
        response.set_header("Content-Disposition", "attachment; filename=\"" + file->file_name + "\"");
        response.content_type = "application/octet-stream";
        // The name and content type are set before this call because the handler returns as soon
        // as nginx takes over. The last part of the path serves as the stored file's name under
        // the prefix.
        if (hand_file_to_proxy(context.settings().accel_redirect_prefix, file->path.filename().string(),
                               response)) {
            return;
        }
        const int descriptor = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
        FileContent content(descriptor, file->size);
        struct stat status {};
        // The open result is tested first, so fstat never gets a failed descriptor. A file whose
        // size differs from the expected one is an internal error: the response was prepared for
        // file->size bytes, and another length would give a broken download.
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0 ||
            static_cast<std::uint64_t>(status.st_size) != file->size) {
            throw StoreError::internal("release file missing or changed on disk: " + file->path.string());
        }
        response.file.push_back(std::move(content));
    });
}

} // namespace brambledock::store
