/*
 * Tests the choice of coding from a table of headers, and the compressors by decoding their output
 * with zlib and Brotli themselves. The helpers gunzip and unbrotli report a decoding failure
 * through EXPECT, so the test goes on and the comparison with the original fails as well.
 */
#include "server/http/files/content_coding.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace brambledock::store {
namespace {

TEST(ContentCoding, ChoosesWhatTheClientPrefers) {
    struct Case {
        const char* accept_encoding;
        Coding expected;
    };
    // A malformed q drops that coding rather than the header: "br;q=nonsense, gzip" still gives
    // gzip.
    const Case cases[] = {
        {"", Coding::Identity},
        {"gzip, deflate", Coding::Gzip},
        {"gzip, deflate, br", Coding::Brotli},
        {"br;q=0.5, gzip", Coding::Gzip},
        {"br;q=0, gzip;q=0", Coding::Identity},
        {"GZIP", Coding::Gzip},
        {"*", Coding::Brotli},
        {"*;q=0.1, gzip;q=0", Coding::Brotli},
        {"identity", Coding::Identity},
        {"br;q=nonsense, gzip", Coding::Gzip},
        {"x-gzip ; q=1.0", Coding::Gzip},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(preferred_coding(header), expected) << header;
    }
}

std::string gunzip(const std::string& bytes) {
    z_stream stream{};
    // 15 + 16 accepts the gzip format alone, so output wrapped as plain zlib would fail here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // Room for a ratio of up to 20, with 64 bytes more so that an empty original also has a
    // buffer. Input that compresses better than that would not reach the stream's end, and the
    // test would fail.
    std::string out(bytes.size() * 20 + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

std::string unbrotli(const std::string& bytes) {
    std::string out(bytes.size() * 20 + 64, '\0');
    std::size_t size = out.size();
    EXPECT_EQ(BrotliDecoderDecompress(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      &size, reinterpret_cast<std::uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

TEST(ContentCoding, CompressedBytesDecodeToTheOriginal) {
    std::string text = "[";
    for (int i = 0; i < 500; ++i) {
        text += R"({"id":)" + std::to_string(i) + R"(,"title":"Jeu n° )" + std::to_string(i) + R"("},)";
    }
    // Overwrites the comma after the last object, which closes the array.
    text.back() = ']';
    // The empty string checks that no input still gives a complete stream.
    for (const std::string& original : {text, std::string()}) {
        const auto gzipped = gzip_compressed(original);
        EXPECT_EQ(gunzip(gzipped), original);
        EXPECT_EQ(unbrotli(brotli_compressed(original)), original);
        // An empty original is left out: its gzip form still has a header and a trailer, so it is
        // larger than the input.
        if (!original.empty()) {
            EXPECT_LT(gzipped.size(), original.size() / 4);
        }
    }
}

} // namespace
} // namespace brambledock::store
