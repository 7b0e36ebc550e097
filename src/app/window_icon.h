// The window icon: icons/128x128.png, compiled into the program.
#pragma once

#include <cstddef>
#include <span>

namespace brambledock::app {

std::span<const std::byte> window_icon_png();

} // namespace brambledock::app
