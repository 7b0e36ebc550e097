/*
 * Checks the way from an address to a packed file. Most cases run the whole chain, requested_path
 * and then find_packed_file over one shared table, and compare the key of the file found. The
 * others call a single step directly, to pin down what it hands on or how it behaves without an
 * entry page.
 */
#include "assets/asset_server.h"
#include "assets/request_path.h"
#include "test_support/test_table.h"

#include <gtest/gtest.h>

namespace brambledock::assets {
namespace {

using test_support::TestTable;

const TestTable& fixture() {
    // The entries cover different lookup steps: "/docs.html" is reached by adding ".html",
    // "/guide/index.html" by adding "/index.html", and the last two through percent-escapes. The
    // table is static, so the file pointers found in it stay valid between calls.
    static const TestTable table{
        {"/index.html", "<!doctype html><title>entry</title>"},
        {"/assets/index-ABCDEFGH.js", "console.log(1)"},
        {"/docs.html", "<p>docs</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/caf\xC3\xA9.txt", "coffee"},
        {"/a b.json", "{}"},
    };
    return table;
}

std::string served_path(std::string_view uri) {
    const PackedFile* file = find_packed_file(fixture().table(), requested_path(uri));
    // Keys start with "/", so "(none)" matches no expected path and a null result shows up as a
    // failed comparison instead of a crash.
    return file ? std::string(file->path) : "(none)";
}

// The second field is the expected result of whichever step a test calls: a table key, a requested
// path or a key form.
struct Case {
    const char* uri;
    const char* served;
};

// Every address inside or outside the origin ends at a packed file; unknown,
// undecodable and foreign ones at the entry page.
TEST(RequestPath, ResolvesAddressesToPackedFiles) {
    // For example, "/guide/" loses its trailing slash, misses as "/guide" and "/guide.html", and
    // hits "/guide/index.html"; "/assets/" misses all three and falls back to the entry page.
    // Query and fragment go in either order, since the cut falls at whichever comes first.
    // "%F4%90%80%80" would be U+110000, one past the last code point, and "localhostile" shows
    // that a shared prefix is not the same origin.
    const Case cases[] = {
        {"bramble://localhost/", "/index.html"},
        {"bramble://localhost", "/index.html"},
        {"bramble://localhost/index.html", "/index.html"},
        {"bramble://localhost/index", "/index.html"},
        {"bramble://localhost/assets/index-ABCDEFGH.js", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/assets/index-ABCDEFGH.js?v=2#top", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/assets/index-ABCDEFGH.js#top?v=2", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/assets/index-ABCDEFGH.js/", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/store", "/index.html"},
        {"bramble://localhost/assets/", "/index.html"},
        {"bramble://localhost/docs", "/docs.html"},
        {"bramble://localhost/guide", "/guide/index.html"},
        {"bramble://localhost/guide/", "/guide/index.html"},
        {"bramble://localhost/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
        {"bramble://localhost/a%20b.json", "/a b.json"},
        {"bramble://localhost/assets%2Findex-ABCDEFGH.js", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/assets\\index-ABCDEFGH.js", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/assets%5Cindex-ABCDEFGH.js", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost//assets///index-ABCDEFGH.js", "/assets/index-ABCDEFGH.js"},
        {"bramble://localhost/ASSETS/index-ABCDEFGH.js", "/index.html"}, // case matters
        // undecodable or NUL-bearing paths name no file
        {"bramble://localhost/assets/index-ABCDEFGH.js%00", "/index.html"},
        {"bramble://localhost/%FF", "/index.html"},
        {"bramble://localhost/caf%C3", "/index.html"},
        {"bramble://localhost/%C0%AF", "/index.html"},    // overlong "/"
        {"bramble://localhost/%ED%A0%80", "/index.html"}, // surrogate
        {"bramble://localhost/%F4%90%80%80", "/index.html"},
        {"bramble://localhost/%", "/index.html"},
        {"bramble://localhost/%4", "/index.html"},
        {"bramble://localhost/%zz", "/index.html"},
        // outside the origin, or trying to leave the table
        {"bramble://localhostile/assets/index-ABCDEFGH.js", "/index.html"},
        {"http://localhost/assets/index-ABCDEFGH.js", "/index.html"},
        {"", "/index.html"},
        {"bramble://localhost/../../../../etc/passwd", "/index.html"},
        {"bramble://localhost/%2E%2E/%2E%2E/etc/passwd", "/index.html"},
        {"bramble://localhost//etc/passwd", "/index.html"},
    };
    for (const auto& [uri, served] : cases)
        EXPECT_EQ(served_path(uri), served) << uri;
}

TEST(RequestPath, RequestedPathIsWhatTheContentTypeIsChosenFrom) {
    // "%FF.js" becomes "index.html" as a whole, so its ".js" ending cannot give the entry page a
    // script type.
    const Case cases[] = {
        {"bramble://localhost/", "index.html"},
        {"bramble://localhost//",
         ""}, // "/" is not empty until its leading slash goes; "/index.html" still answers
        {"bramble://localhost/store?x=1", "store"},
        {"bramble://localhost/assets/", "assets"},
        {"bramble://localhost/a%2Fb", "a/b"},
        {"bramble://localhost/%FF.js", "index.html"},
    };
    for (const auto& [uri, path] : cases)
        EXPECT_EQ(requested_path(uri), path) << uri;
}

// Only separators are normalised: a trailing "/" survives, as requested_path is the step that
// removes it, and "." stays an ordinary name. Dot segments are thus never resolved and simply
// match no key.
TEST(RequestPath, KeyFormJoinsSeparators) {
    const Case cases[] = {
        {"", "/"},        {"a", "/a"},           {"/a", "/a"},  {"a//b", "/a/b"},
        {"a\\b", "/a/b"}, {"\\\\a\\/b", "/a/b"}, {"a/", "/a/"}, {"a/./b", "/a/./b"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(key_form(path), key) << path;
}

TEST(RequestPath, HostileAddressesOfAnyLengthGiveAFile) {
    const std::string long_path(200'000, 'a');
    const std::string many_escapes = [] {
        std::string s;
        for (int i = 0; i < 50'000; ++i)
            s += "%2F";
        return s;
    }();
    const std::string all_bytes = [] {
        std::string s;
        // Starts at 1 to leave out NUL, which has its own case above; the bytes from 0x80 on still
        // make the decoded path invalid UTF-8.
        for (int b = 1; b < 256; ++b) {
            // Room for "%", two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            s += escaped;
        }
        return s;
    }();
    // Covers one very long name, escapes that decode to nothing but separators, undecodable bytes,
    // plain separators and malformed escapes.
    for (const auto& tail :
         {long_path, many_escapes, all_bytes, std::string(1000, '/'), std::string(1000, '%')})
        EXPECT_EQ(served_path("bramble://localhost/" + tail), "/index.html");
}

TEST(RequestPath, TableWithoutEntryPageFindsNothingForUnknownPaths) {
    // Without "/index.html" the last fallback has nothing to return, so "store" gives null, while
    // an exact match is still found.
    const TestTable table{{"/assets/app.js", "1"}};
    EXPECT_EQ(find_packed_file(table.table(), "store"), nullptr);
    EXPECT_NE(find_packed_file(table.table(), "assets/app.js"), nullptr);
}

} // namespace
} // namespace brambledock::assets
