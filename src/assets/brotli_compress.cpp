// Apart from brotli.cpp so that the program, which only decompresses, links nothing of the
// encoder (the linker then leaves libbrotlienc out of its dependencies).
#include "assets/brotli.h"

#include <brotli/encode.h>

namespace brambledock::assets {

Result<std::string> brotli_compress(std::string_view plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0)
        size = plain.size() + 1024; // the bound is unknown for very large inputs
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return Error{std::string("brotli compression failed")};
    out.resize(size);
    return out;
}

} // namespace brambledock::assets
