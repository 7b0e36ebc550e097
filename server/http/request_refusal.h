// How a request that cannot be served as read is refused: which methods must say how long
// their body is, and the status for a failed read of the head or body.
#pragma once

#include <boost/beast/core/error.hpp>
#include <string_view>

namespace brambledock::store {

bool is_body_method(std::string_view method);

// The refusal status for a failed read of the request head or body; 0: just close (the
// client went away, or let a deadline pass).
int refusal_for(const boost::beast::error_code& error);

} // namespace brambledock::store
