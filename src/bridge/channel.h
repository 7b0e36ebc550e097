// The host end of a progress channel: ordered messages from one command to the page.
#pragma once

#include "bridge/payload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace brambledock::bridge {

namespace detail {
struct Core;
}

// The page passes a channel inside the arguments as the text "__CHANNEL__:<id>"; a
// command gets one with Invocation::channel("onEvent").
//
// send() may be called from any thread. Messages are numbered 0, 1, 2… in the order of
// the send() calls and handed to the main loop in that order; the page restores the order
// if a large message (sent through a second request) overtakes a small one. The end
// marker goes out on close() or when the last copy of the Channel is destroyed.
// Messages sent after close(), or to a web view that has gone, are dropped silently:
// sending never fails the command.
class Channel {
public:
    [[nodiscard]] std::uint32_t id() const;
    void send(Payload message) const;
    void close() const;

    // The id in "__CHANNEL__:<id>", or nullopt when `text` is not a channel reference.
    static std::optional<std::uint32_t> parse_reference(std::string_view text);

private:
    friend class Invocation;
    struct State;
    Channel(std::weak_ptr<detail::Core> core, std::uint64_t webview, std::uint32_t id);

    std::shared_ptr<State> m_state;
};

} // namespace brambledock::bridge
