// "/healthz" (the process answers; no database touched) and "/readyz" (the database answers
// in time with the expected schema), for load balancers and systemd. Answers in the shape
// {"status": "pass"|"fail", "reason": ...}; never cached.
#include "server/api/routes.h"

namespace brambledock::store {

namespace {

void send_status(Response& response, int status, Json body) {
    send_json(response, status, body);
    response.set_header("Cache-Control", "no-store");
}

} // namespace

void add_health_routes(Router& router, ApiContext& context) {
    router.get("/healthz", [](const Request&, Response& response) {
        send_status(response, 200, Json{{"status", "pass"}});
    });

    router.get("/readyz", [&](const Request&, Response& response) {
        const auto readiness = context.readiness().check();
        if (readiness.ready) {
            send_status(response, 200, Json{{"status", "pass"}});
        } else {
            send_status(response, 503, Json{{"status", "fail"}, {"reason", readiness.reason}});
        }
    });
}

} // namespace brambledock::store
