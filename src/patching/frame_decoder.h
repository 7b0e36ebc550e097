// One zstd frame of a patch decoded into a buffer of exactly the size the manifest promises,
// with an installed file as its reference prefix (a delta) or none (a whole file). The whole
// frame goes in one call into the caller's buffer (a mapped output file), so the decoder keeps
// no window of its own: memory stays at its small context whatever the file's size.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <span>

namespace brambledock::patching {

// Refused: anything but exactly one frame filling `payload`, a frame whose announced size is
// not `into`'s, or one that does not decode to exactly that.
Result<Ok> decode_frame(std::span<const std::byte> payload, std::span<const std::byte> prefix,
                        std::span<std::byte> into);

} // namespace brambledock::patching
