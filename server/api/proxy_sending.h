// Behind nginx, nginx may send the stored files itself: with a prefix set (--accel-redirect),
// a download whose address checked out is answered with no body and an X-Accel-Redirect
// header naming the file under that prefix, an internal location of nginx's over the same
// folder. The store keeps every check; nginx only moves the bytes (ranges included).
#pragma once

#include "server/http/http_message.h"

#include <string>
#include <string_view>

namespace brambledock::store {

// The header's value for the stored file `digest`: "<prefix>/<digest>".
[[nodiscard]] std::string accel_redirect_target(std::string_view prefix, std::string_view digest);

// With a prefix, turns `response` (its headers already set) into the hand-over of the stored
// file `digest` and says so; without one, leaves it and says no.
bool hand_file_to_proxy(std::string_view prefix, std::string_view digest, Response& response);

} // namespace brambledock::store
