#include "platform/schemes/scheme_answer.h"

#include <atomic>
#include <utility>

namespace brambledock::platform {

// Shared by every copy of one responder.
struct SchemeResponder::State {
    std::shared_ptr<SchemeFinisher> finisher;
    MainThreadRunner run_on_main;
    std::atomic<bool> answered{false};

    State(std::unique_ptr<SchemeFinisher> f, MainThreadRunner runner)
        : finisher(std::move(f)), run_on_main(runner) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The last copy has gone: the finisher goes to the main thread, to report the missing
    // answer there and be destroyed there.
    ~State() {
        run_on_main([finisher = std::move(finisher), unanswered = !answered.load()] {
            if (unanswered)
                finisher->finish_with_error(unanswered_request_error);
        });
    }

    // True for the first caller only.
    bool claim() { return !answered.exchange(true); }
};

SchemeResponder make_scheme_responder(std::unique_ptr<SchemeFinisher> finisher,
                                      MainThreadRunner run_on_main) {
    return SchemeResponder(std::make_shared<SchemeResponder::State>(std::move(finisher), run_on_main));
}

SchemeResponder::SchemeResponder(std::shared_ptr<State> state) : m_state(std::move(state)) {
}

void SchemeResponder::respond(SchemeResponse response) const {
    if (!m_state || !m_state->claim())
        return;
    m_state->run_on_main([state = m_state, response = std::move(response)]() mutable {
        state->finisher->finish(std::move(response));
    });
}

void SchemeResponder::fail(std::string message) const {
    if (!m_state || !m_state->claim())
        return;
    m_state->run_on_main(
        [state = m_state, message = std::move(message)] { state->finisher->finish_with_error(message); });
}

void SchemeResponder::leave_unanswered() const {
    if (!m_state || !m_state->claim())
        return;
    m_state->run_on_main([state = m_state] { state->finisher->keep_open(); });
}

} // namespace brambledock::platform
