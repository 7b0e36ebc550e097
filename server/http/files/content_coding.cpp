/*
 * Picks the coding for an answer from Accept-Encoding and produces the compressed bytes.
 * preferred_coding splits the header into items, has quality_of turn their parameters into whole
 * thousandths, and compares the results as integers. The two compressors work in one call on a
 * buffer sized beforehand for the worst case, then cut it to the length written. They share no
 * state, and a library failure leaves them as a StoreError.
 */
#include "server/http/files/content_coding.h"

#include "common/case_insensitive.h"
#include "server/core/store_error.h"
#include "server/http/http_text.h"

#include <brotli/encode.h>
#include <charconv>
#include <cmath>
#include <zlib.h>

namespace brambledock::store {

namespace {

// Brotli's quality 11 takes seconds on a large catalogue; 6 is close in size and quick
// enough to redo at every catalogue write.
constexpr int brotli_quality = 6;
constexpr int gzip_level = 6;

// "0.5" of ";q=0.5" in thousandths; 1000 without one, -1 when malformed.
int quality_of(std::string_view parameters) {
    // Parameters other than q are skipped and the first q decides: "a=b;q=0.5" gives 500.
    while (!parameters.empty()) {
        const auto next = parameters.find(';');
        auto parameter = trim_blanks(parameters.substr(0, next));
        parameters = next == std::string_view::npos ? std::string_view() : parameters.substr(next + 1);
        if (parameter.size() < 2 || !equals_ignoring_case(parameter.substr(0, 2), "q=")) {
            continue;
        }
        double value = -1;
        const auto text = parameter.substr(2);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The number must use up the text: "0.5x" parses as 0.5 but stops early, so it counts as
        // malformed.
        if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 1) {
            return -1;
        }
        return static_cast<int>(std::lround(value * 1000));
    }
    return 1000;
}

} // namespace

Coding preferred_coding(std::string_view accept_encoding) {
    // -1 means not named, or named with a malformed q; 0 means named and refused. The fallback to
    // "*" below depends on keeping the two apart.
    int gzip = -1;
    int brotli = -1;
    int any = -1;
    while (!accept_encoding.empty()) {
        const auto next = accept_encoding.find(',');
        const auto item = trim_blanks(accept_encoding.substr(0, next));
        accept_encoding =
            next == std::string_view::npos ? std::string_view() : accept_encoding.substr(next + 1);
        const auto semicolon = item.find(';');
        const auto token = trim_blanks(item.substr(0, semicolon));
        const int quality =
            semicolon == std::string_view::npos ? 1000 : quality_of(item.substr(semicolon + 1));
        if (equals_ignoring_case(token, "gzip") || equals_ignoring_case(token, "x-gzip")) {
            gzip = quality;
        } else if (equals_ignoring_case(token, "br")) {
            brotli = quality;
        } else if (token == "*") {
            any = quality;
        }
    }
    // An explicit 0 is kept: "*;q=0.1, gzip;q=0" leaves gzip at 0 and gives Brotli 100, so Brotli
    // is chosen.
    gzip = gzip < 0 ? any : gzip;
    brotli = brotli < 0 ? any : brotli;
    // The test against 0 comes first because two refused codings also tie, and that tie must end
    // in Identity.
    if (brotli > 0 && brotli >= gzip) {
        return Coding::Brotli;
    }
    return gzip > 0 ? Coding::Gzip : Coding::Identity;
}

std::string_view coding_name(Coding coding) {
    switch (coding) {
    case Coding::Gzip:
        return "gzip";
    case Coding::Brotli:
        return "br";
    case Coding::Identity:
        break;
    }
    return "";
}

std::string gzip_compressed(std::string_view bytes) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, gzip_level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw StoreError::internal("gzip: cannot start");
    }
    // deflateBound needs the initialised stream, as the bound depends on its settings. With that
    // much room a single deflate call can finish.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    // zlib's input pointer is not const by default, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Ended before the result is checked, so that the throw below does not leak zlib's state.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        throw StoreError::internal("gzip: compression failed");
    }
    return out;
}

std::string brotli_compressed(std::string_view bytes) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    std::string out(size == 0 ? bytes.size() + 1024 : size, '\0');
    // `size` goes in as the room available and comes back as the number of bytes written.
    size = out.size();
    if (BrotliEncoderCompress(brotli_quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
        throw StoreError::internal("brotli: compression failed");
    }
    out.resize(size);
    return out;
}

} // namespace brambledock::store
