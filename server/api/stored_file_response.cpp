/*
 * Sends a download by one of two routes: a non-empty proxy prefix hands the file over by name,
 * otherwise it is opened here and sent whole, as a 206 part or refused with 416. On the second
 * route the open and the size check come before any header is set, so a failure throws with the
 * response still untouched. The same descriptor serves the check and the sending.
 */
#include "server/api/stored_file_response.h"

#include "server/api/api_context.h"
#include "server/api/proxy_sending.h"
#include "server/core/store_error.h"
#include "server/http/files/byte_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brambledock::store {

void send_stored_file(const Request& request, Response& response, const std::filesystem::path& path,
                      std::uint64_t size, const std::string& etag, const std::string& file_name,
                      std::string_view accel_redirect_prefix) {
    if (!accel_redirect_prefix.empty()) {
        response.content_type = "application/octet-stream";
        response.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
        hand_file_to_proxy(accel_redirect_prefix, path.filename().string(), response);
        return; // nginx answers ranges itself, from the same file
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FileContent whole(descriptor, size);
    struct stat status {};
    // A failed open is tested first, so fstat never runs on -1.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != size) {
        throw StoreError::internal("download file missing or changed on disk: " + path.string());
    }
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("ETag", etag);
    const auto choice = choose_range(request.header("Range"), request.header("If-Range"), etag, size);
    if (choice.kind == RangeChoice::Kind::Unsatisfiable) {
        send_json(response, 416, Json{{"error", "Plage hors du fichier"}});
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    response.content_type = "application/octet-stream";
    response.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
    if (choice.kind == RangeChoice::Kind::Whole) {
        response.file.push_back(std::move(whole));
        return;
    }
    const auto& range = choice.range;
    response.status = 206;
    // The last position is inclusive, hence the minus one: first 500 and length 500 of 1234 bytes
    // give "bytes 500-999/1234".
    response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.first + range.length - 1) + "/" +
                                             std::to_string(size));
    // The descriptor moves out of whole, leaving the part as its one holder.
    response.file.push_back(FileContent(whole.release(), range.length, range.first));
}

} // namespace brambledock::store
