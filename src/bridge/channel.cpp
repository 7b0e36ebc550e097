/*
 * Numbers a channel's messages and posts them, followed by an end marker, to the main loop through
 * the core. Copies of a Channel share one State, whose mutex guards the counter and the closed
 * flag. State holds the core weakly, while each posted task holds it strongly, so the core stays
 * alive until that task has run.
 */
#include "bridge/bridge_core.h"
#include "common/decimal.h"

#include <mutex>

namespace brambledock::bridge {

struct Channel::State {
    std::weak_ptr<detail::Core> core;
    WebViewId webview = 0;
    std::uint32_t id = 0;
    std::mutex mutex;
    std::uint64_t next_index = 0;
    bool closed = false;

    ~State() { close(); }

    // Index assignment and posting happen under one lock, so the main loop receives the
    // messages of one channel in index order even when several threads send.
    void send(Payload message) {
        std::lock_guard lock(mutex);
        if (closed)
            return;
        const auto owner = core.lock();
        if (!owner)
            return;
        // The number is taken after both checks, so a dropped message uses none up and the page
        // sees no gap.
        const std::uint64_t index = next_index++;
        owner->post([owner, webview = webview, id = id, index, message = std::move(message)] {
            owner->deliver_channel_message(webview, id, index, message);
        });
    }

    void close() {
        std::lock_guard lock(mutex);
        // The destructor closes again after an explicit close(); this check keeps the end marker
        // single.
        if (closed)
            return;
        closed = true;
        // next_index equals the count of posted messages: after indices 0, 1 and 2 the marker
        // carries 3.
        if (const auto owner = core.lock())
            owner->post([owner, webview = webview, id = id, index = next_index] {
                owner->deliver_channel_end(webview, id, index);
            });
    }
};

Channel::Channel(std::weak_ptr<detail::Core> core, std::uint64_t webview, std::uint32_t id)
    : m_state(std::make_shared<State>()) {
    m_state->core = std::move(core);
    m_state->webview = webview;
    m_state->id = id;
}

std::uint32_t Channel::id() const {
    return m_state->id;
}
void Channel::send(Payload message) const {
    m_state->send(std::move(message));
}
void Channel::close() const {
    m_state->close();
}

std::optional<std::uint32_t> Channel::parse_reference(std::string_view text) {
    constexpr std::string_view prefix = "__CHANNEL__:";
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    return read_decimal<std::uint32_t>(text);
}

} // namespace brambledock::bridge
