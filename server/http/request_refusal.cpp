/*
 * Turns what is known of a request into a refusal: an exact method test, and a mapping from read
 * errors to an HTTP status.
 */
#include "server/http/request_refusal.h"

#include <boost/beast/http/error.hpp>

namespace brambledock::store {

bool is_body_method(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

int refusal_for(const boost::beast::error_code& error) {
    namespace http = boost::beast::http;
    if (error == http::error::header_limit) {
        return 431;
    }
    if (error == http::error::body_limit) {
        return 413;
    }
    // Parser errors share one category: a bad target gives 400, while a connection reset belongs
    // elsewhere and gives 0.
    const bool malformed = &error.category() == &http::make_error_code(http::error::bad_method).category() &&
                           error != http::error::end_of_stream && error != http::error::partial_message;
    return malformed ? 400 : 0; // bad method, target, field, conflicting Content-Length...
}

} // namespace brambledock::store
