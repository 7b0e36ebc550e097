/*
 * Drives serve_asset from address to finished response: a sound table must give status 200 with
 * the exact bytes and headers, a broken one a 500 with a readable text. The good cases share one
 * table, while the failing ones build their own.
 */
#include "assets/asset_server.h"
#include "test_support/test_table.h"

#include <gtest/gtest.h>

namespace brambledock::assets {
namespace {

using test_support::TestTable;

const std::string entry_page =
    "<!doctype html>\n<html lang=\"en\">\n  <body><div id=\"root\"></div></body>\n</html>\n";
// The two escaped bytes are the UTF-8 form of one accented letter, so a body that was re-encoded
// on the way would no longer match.
const std::string script = "import{a}from'./x';console.log(\"\xC3\xA9\")";

const TestTable& fixture() {
    static const TestTable table{
        {"/index.html", entry_page},
        {"/assets/index-ABCDEFGH.js", script},
        {"/bramble.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
    };
    return table;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(AssetServer, AnswersWithTheFileTypeAndOrigin) {
    struct Case {
        const char* uri;
        std::string body;
        const char* type;
    };
    // "/store" and "/assets/" name no file and get the entry page, hence text/html; the query
    // "?v=1" is cut before the lookup and does not disturb the .js type.
    const Case cases[] = {
        {"bramble://localhost/", entry_page, "text/html"},
        {"bramble://localhost/store", entry_page, "text/html"},
        {"bramble://localhost/assets/", entry_page, "text/html"},
        {"bramble://localhost/assets/index-ABCDEFGH.js?v=1", script, "text/javascript"},
        {"bramble://localhost/bramble.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
    };
    for (const auto& [uri, body, type] : cases) {
        const auto response = serve_asset(fixture().table(), uri);
        EXPECT_EQ(response.status, 200) << uri;
        EXPECT_EQ(response.body, body) << uri; // byte for byte, nothing inserted
        EXPECT_EQ(response.headers,
                  (Headers{{"Content-Type", type}, {"Access-Control-Allow-Origin", "bramble://localhost"}}))
            << uri;
    }
}

TEST(AssetServer, BrokenTablesGiveAClearErrorNotACrash) {
    const TestTable no_entry{{"/assets/app.js", "1"}};
    const auto missing = serve_asset(no_entry.table(), "bramble://localhost/");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body, "the interface has no entry page");

    const unsigned char garbage[] = {1, 2, 3, 4};
    // The path is found, so the failure comes only when the four bytes are decompressed; the error
    // text must then name the file.
    const PackedFile damaged[] = {{"/index.html", garbage, 10}};
    const auto broken = serve_asset(damaged, "bramble://localhost/");
    EXPECT_EQ(broken.status, 500);
    EXPECT_NE(broken.body.find("/index.html"), std::string::npos);
}

} // namespace
} // namespace brambledock::assets
