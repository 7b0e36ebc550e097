// Brotli, the compression of the packed interface files.
#pragma once

#include "common/result.h"

#include <span>
#include <string>
#include <string_view>

namespace brambledock::assets {

// Decompresses a whole brotli stream whose plain size is known in advance. A stream
// that is damaged, truncated or of another size is an error.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t plain_size);

// The strongest setting; used at build time only.
Result<std::string> brotli_compress(std::string_view plain);

} // namespace brambledock::assets
