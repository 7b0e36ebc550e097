/*
 * Builds the header that hands a stored file over to nginx, and leaves the response untouched when
 * no prefix is set.
 */
#include "server/api/proxy_sending.h"

namespace brambledock::store {

std::string accel_redirect_target(std::string_view prefix, std::string_view digest) {
    // Trailing slashes go first, so "/files" and "/files/" both give "/files/<digest>".
    while (prefix.ends_with('/')) {
        prefix.remove_suffix(1);
    }
    std::string target(prefix);
    target += '/';
    target += digest;
    return target;
}

bool hand_file_to_proxy(std::string_view prefix, std::string_view digest, Response& response) {
    if (prefix.empty()) {
        return false;
    }
    response.status = 200;
    response.body.clear();
    response.set_header("X-Accel-Redirect", accel_redirect_target(prefix, digest));
    return true;
}

} // namespace brambledock::store
