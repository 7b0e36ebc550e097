#include "assets/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace brambledock::assets {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t plain_size) {
    std::string plain(plain_size, '\0');
    std::size_t decoded_size = plain_size;
    const auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(plain.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS)
        return Error{std::string("damaged brotli data")};
    if (decoded_size != plain_size)
        return Error{"brotli data holds " + std::to_string(decoded_size) + " bytes, expected " +
                     std::to_string(plain_size)};
    return plain;
}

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
