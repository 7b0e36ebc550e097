/*
 * Turns a request address into a packed file, decompresses it and labels it with a content type.
 */
#include "assets/asset_server.h"

#include "assets/brotli.h"
#include "assets/content_type.h"
#include "assets/origin.h"
#include "assets/request_path.h"

namespace brambledock::assets {

AssetResponse serve_asset(PackedTable table, std::string_view uri) {
    const auto path = requested_path(uri);
    const PackedFile* file = find_packed_file(table, path);
    if (!file)
        return {500, {{"Content-Type", "text/plain"}}, "the interface has no entry page"};
    auto plain = brotli_decompress(file->brotli, file->plain_size);
    if (!plain)
        return {500,
                {{"Content-Type", "text/plain"}},
                "packed file " + std::string(file->path) + ": " + plain.error()};
    // Judged by the requested path, which can differ from file->path when the entry page answers
    // for it. This must come before the body is moved out of plain.
    const auto type = choose_content_type(path, *plain);
    return {
        200,
        {{"Content-Type", std::string(type)}, {"Access-Control-Allow-Origin", std::string(interface_origin)}},
        std::move(plain).value()};
}

} // namespace brambledock::assets
