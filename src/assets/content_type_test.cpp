/*
 * Checks which type a file is served with, given its request path and its first bytes. One table
 * sends path and content pairs through choose_content_type, so a row shows which of the two won:
 * the content when a signature matches, the extension otherwise. A second test calls the sniffer
 * alone, because the combined function would hide an unmatched signature behind the extension's
 * answer.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>
#include <string>

namespace brambledock::assets {
namespace {

using namespace std::string_literals;

// The fields own their text as std::string because several signatures contain NUL bytes, where a C
// string would end.
struct Case {
    std::string path;
    std::string bytes;
    std::string type;
};

TEST(ContentType, SignatureFirstThenExtension) {
    // Rows with NUL bytes need the s suffix: without it the icon row would shrink to an empty
    // string. The "ftyp" rows split their literal because "f" is a hex digit and would be read as
    // part of the \x escape before it. Padding puts markers at their offsets: 4 + 26 bytes place
    // "mimetype" at 30, and 257 NULs place "ustar" at 257.
    const Case cases[] = {
        // the HTML rule: white space, a known opening tag in any case, then ">" or " "
        {"store", "<!doctype html><html lang=\"en\">", "text/html"},
        {"index.html", "\n\t <!DOCTYPE HTML>", "text/html"},
        {"x.js", "<p>hello", "text/html"},
        {"x.js", "<BODY onload=x>", "text/html"},
        {"x.js", "<!-- comment -->", "text/html"},
        {"x.js", "<pre>not a listed tag", "text/javascript"},
        {"x.js", "<html", "text/javascript"}, // no terminator yet
        {"x.css", "<div>", "text/html"},
        // SVG skips sniffing even when it starts like HTML
        {"bramble.svg", "<!-- drawn by hand --><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"bramble.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        // binary signatures beat the extension
        {"logo.css", "\x89PNG\r\n\x1A\n...."s, "image/png"},
        {"photo", "\xFF\xD8\xFF\xE0"s, "image/jpeg"},
        {"favicon.ico", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
        {"movie.mp4",
         "\0\0\0\x18"
         "ftypisom\0\0\2\0"s,
         "video/mp4"},
        {"pic.bin",
         "\0\0\0\x1C"
         "ftypavif"s,
         "image/avif"},
        {"clip", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
        {"pic", "RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        {"sound", "RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
        {"font", "wOF2\0\1\0\0"s, "font/woff2"},
        {"doc.txt", "%PDF-1.7\n", "application/pdf"},
        {"pack", "PK\x03\x04\x14\0"s, "application/zip"},
        {"book", "PK\x03\x04" + std::string(26, '\0') + "mimetypeapplication/epub+zip",
         "application/epub+zip"},
        {"tar", std::string(257, '\0') + "ustar\0", "application/x-tar"},
        {"mod.js", "\0asm\1\0\0\0"s, "application/wasm"},
        {"x.rtf", "{\\rtf1\\ansi", "application/rtf"},
        // no signature: the extension decides, case-sensitively, "text/html" otherwise
        {"assets/index-CBQTt8sf.js", "(()=>{var e=1})()", "text/javascript"},
        {"assets/index-B_BaGSR4.css", "/*! tailwindcss */:root{}", "text/css"},
        {"a.mjs", "export{}", "text/javascript"},
        {"a.less", "a{}", "text/css"},
        {"a.sass", "a", "text/css"},
        {"a.styl", "a", "text/css"},
        {"a.csv", "a,b", "text/csv"},
        {"a.json", "{}", "application/json"},
        {"a.jsonld", "{}", "application/ld+json"},
        {"a.txt", "hello", "text/plain"},
        {"a.bin", "\x01\x02", "application/octet-stream"},
        {"a.mp4", "", "video/mp4"},
        {"a.JS", "x", "text/html"},
        {"a.woff", "x", "text/html"},
        {"v1.2/readme", "x", "text/html"}, // the part after the last "." is "2/readme"
        {"noextension", "x", "text/html"},
        {"", "", "text/html"},
    };
    // Only the first 16 bytes go into a failure message, as the tar row is over 257 bytes long.
    for (const auto& [path, bytes, type] : cases)
        EXPECT_EQ(choose_content_type(path, bytes), type) << path << " / " << bytes.substr(0, 16);
}

// "<p" lacks its terminator and "\x89PN" stops inside the PNG signature. The 300 NULs reach past
// offset 257, so length alone must not produce a match.
TEST(ContentType, ShortOrEmptyInputSniffsNothing) {
    for (const auto& bytes : {""s, " "s, "<"s, "<p"s, "\x89PN"s, "\xFF"s, std::string(300, '\0')})
        EXPECT_FALSE(sniff_content_type(bytes).has_value()) << bytes.size();
}

} // namespace
} // namespace brambledock::assets
