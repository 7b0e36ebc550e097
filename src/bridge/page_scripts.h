// Scripts that the host runs in a page: the bootstrap injected before the page's own
// code, and the one-line calls that deliver answers and channel messages.
#pragma once

#include "bridge/payload.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::bridge {

// Payloads from this size up travel to the page through a second request instead of
// inside the delivering script.
inline constexpr std::size_t inline_json_limit = 8192;
inline constexpr std::size_t inline_bytes_limit = 1024;

// The page-side bridge (invoke, callbacks, the ipc transport and its fallback, progress
// channels) with this run's values filled in. `ipc_base` is the address that command
// names are appended to, e.g. "ipc://localhost/".
std::string bridge_bootstrap_script(std::string_view os_name, std::string_view ipc_base,
                                    std::string_view invoke_key);

// The opener's link script: hands qualifying link clicks to plugin:opener|open_url.
std::string_view link_opener_script();

// A payload as a JavaScript expression: JSON text, or an ArrayBuffer for raw bytes.
std::string js_expression(const Payload& payload);
// The JSON text of `json` as the page would receive it (invalid UTF-8 replaced).
std::string json_text(const Json& json);

// Runs the page callback `callback_id` with `value_expression`.
std::string callback_script(std::uint32_t callback_id, std::string_view value_expression);
std::string channel_message_script(std::uint32_t channel_id, std::uint64_t index,
                                   std::string_view message_expression);
std::string channel_end_script(std::uint32_t channel_id, std::uint64_t index);
// Tells the page to fetch a large message with the channel's internal fetch command and
// deliver it under `index`.
std::string channel_fetch_script(std::uint32_t channel_id, std::uint64_t payload_id, std::uint64_t index);

} // namespace brambledock::bridge
