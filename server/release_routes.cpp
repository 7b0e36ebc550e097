// "/api/updates.php" and the release files its manifest points to.
#include "release_store.h"
#include "routes.h"

#include <fstream>
#include <memory>

namespace brambledock::store {

namespace {

// httplib reads this as a regular expression, so the dot is escaped; bare, it would match any
// character in that place.
constexpr const char* kManifestPath = R"(/api/updates\.php)";
// Captures the row id and the file name, neither of which can hold a slash. release_file_path
// writes links of this shape, so the two must change together.
constexpr const char* kFilePath = R"(/releases/([^/]+)/([^/]+))";
constexpr std::size_t kChunkBytes = 64 * 1024;

} // namespace

void add_release_routes(httplib::Server& server, ApiContext& context) {
    server.Get(kManifestPath, context.guarded([&](const httplib::Request&, httplib::Response& response) {
        auto database = context.database();
        const auto manifest = latest_manifest(*database, context.public_url());
        if (!manifest) {
            response.status = 204; // nothing to offer
            return;
        }
        send_json(response, 200, *manifest);
    }));

    // The path names a row; the file on disk is found through it, never through the path,
    // so no request can reach another file.
    server.Get(kFilePath, context.guarded([&](const httplib::Request& request, httplib::Response& response) {
        const auto id = parse_id(request.matches[1].str());
        std::optional<ReleaseFile> file;
        // An id that does not parse leaves `file` empty and so ends in the same 404 as an unknown
        // row or a wrong name.
        if (id) {
            auto database = context.database();
            file = find_release_file(*database, context.release_folder(), *id, request.matches[2].str());
        }
        if (!file) {
            throw ApiError(404, "Fichier introuvable");
        }
        // Shared, because the content provider below still reads from the stream after this
        // handler has returned.
        auto stream = std::make_shared<std::ifstream>(file->path, std::ios::binary);
        std::error_code error;
        // Checked before any header is set: the length announced below comes from the row, so the
        // disk must agree with it.
        if (!*stream || std::filesystem::file_size(file->path, error) != file->size || error) {
            throw std::runtime_error("release file missing or changed on disk: " + file->path.string());
        }
        response.set_header("Content-Disposition", "attachment; filename=\"" + file->file_name + "\"");
        response.set_content_provider(
            file->size, "application/octet-stream",
            [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // httplib calls again with a higher offset until the whole length is sent: 150000
                // bytes go out as 65536, 65536 and 18928.
                std::vector<char> buffer(std::min(length, kChunkBytes));
                stream->seekg(static_cast<std::streamoff>(offset));
                stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto got = static_cast<std::size_t>(stream->gcount());
                if (got == 0) {
                    return false;
                }
                return sink.write(buffer.data(), got);
            });
    }));
}

} // namespace brambledock::store
