// Random bytes from the operating system's generator.
#pragma once

#include <cstddef>
#include <span>

namespace brambledock::platform {

// Fills `out` from the kernel's generator; aborts the process if the generator fails,
// since every caller needs secret-quality bytes and has no fallback.
void fill_random(std::span<std::byte> out);

} // namespace brambledock::platform
