// "/api/feed.php?name=program|games": the signed feed, its signature and the current
// timestamp, read from the feed folder at each request (a few kilobytes), so that an import
// or a re-signed timestamp is served at once by every instance.
#include "server/api/routes.h"
#include "server/releases/feed_files.h"

namespace brambledock::store {

void add_feed_routes(Router& router, ApiContext& context) {
    router.get(R"(/api/feed\.php)", [&](const Request& request, Response& response) {
        const auto name = query_parameter(request.target, "name").value_or("");
        if (!release::is_feed_name(name)) {
            throw StoreError(400, "Flux inconnu");
        }
        const auto feed = read_published_feed(context.release_folder(), name);
        if (!feed) {
            throw StoreError(404, "Flux introuvable");
        }
        response.set_header("Cache-Control", "no-store");
        send_json(response, 200,
                  Json{{"feed", feed->feed},
                       {"signature", feed->feed_signature},
                       {"timestamp", feed->timestamp},
                       {"timestamp_signature", feed->timestamp_signature}});
    });
}

} // namespace brambledock::store
