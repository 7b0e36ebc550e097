// The rule every web view follows when it answers a request of a private scheme: the
// first answer wins, later ones are ignored, and a request whose last SchemeResponder
// goes without an answer finishes with a network error, so no page waits for ever by
// accident. Each platform supplies only how a request is finished (SchemeFinisher);
// when and how often is decided here, once.
//
// Threads: answers may be given on any thread; the finisher is called, and destroyed, only
// through the `run_on_main` given to make_scheme_responder (Shell::run_on_main in the
// program), so it may touch the web view's objects freely.
#pragma once

#include "platform/ui/web_view.h"

#include <functional>
#include <memory>
#include <string>

namespace brambledock::platform {

// How one platform finishes one request. At most one of the three calls is made, once.
class SchemeFinisher {
public:
    virtual ~SchemeFinisher() = default;
    virtual void finish(SchemeResponse response) = 0;
    // The page sees a failed request (fetch rejects), where the web view allows it.
    virtual void finish_with_error(const std::string& message) = 0;
    // Keeps the request open until the Shell goes away.
    virtual void keep_open() = 0;
};

using MainThreadRunner = void (*)(std::function<void()> task);

// What the page is told when a request is dropped without an answer.
inline constexpr const char* unanswered_request_error = "request dropped without an answer";

SchemeResponder make_scheme_responder(std::unique_ptr<SchemeFinisher> finisher, MainThreadRunner run_on_main);

} // namespace brambledock::platform
