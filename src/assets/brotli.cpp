/*
 * Decompresses in one call into a buffer of exactly the expected size, so that a stream with more
 * data fails instead of growing it.
 */
#include "assets/brotli.h"

#include <brotli/decode.h>

namespace brambledock::assets {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t plain_size) {
    std::string plain(plain_size, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out.
    std::size_t decoded_size = plain_size;
    const auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(plain.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS)
        return Error{std::string("damaged brotli data")};
    // Catches a valid stream that ends early.
    if (decoded_size != plain_size)
        return Error{"brotli data holds " + std::to_string(decoded_size) + " bytes, expected " +
                     std::to_string(plain_size)};
    return plain;
}

} // namespace brambledock::assets
