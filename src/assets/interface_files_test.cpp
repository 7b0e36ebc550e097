/*
 * Compares the packed interface with the build output it was made from, then requests the entry
 * page as the window would. The first test walks the output directory and unpacks the table entry
 * for each regular file. The second follows the script and style sheet addresses found in the
 * served page back through serve_asset, so page and table must agree on the generated names.
 */
#include "assets/asset_server.h"
#include "assets/brotli.h"
#include "assets/interface_files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace brambledock::assets {
namespace {
namespace fs = std::filesystem;

const fs::path built = BRAMBLEDOCK_UI_OUT_DIR;

std::string read(const fs::path& path) {
    // Binary mode keeps line endings untouched, which the byte comparison relies on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(InterfaceFiles, HoldEveryBuiltFileByteForByte) {
    std::size_t on_disk = 0;
    for (const auto& entry : fs::recursive_directory_iterator(built)) {
        if (!entry.is_regular_file())
            continue;
        ++on_disk;
        // Builds the table's key form: assets/a.js below the output directory becomes
        // "/assets/a.js", with forward slashes on any platform.
        const auto path = "/" + entry.path().lexically_relative(built).generic_string();
        const PackedFile* found = nullptr;
        for (const auto& file : interface_files())
            if (file.path == path)
                found = &file;
        ASSERT_NE(found, nullptr) << path;
        const auto plain = brotli_decompress(found->brotli, found->plain_size);
        ASSERT_TRUE(plain.ok()) << path;
        EXPECT_EQ(*plain, read(entry.path())) << path;
    }
    // The loop only proves that disk files are in the table; equal counts also catch entries with
    // no file on disk.
    EXPECT_EQ(interface_files().size(), on_disk);
}

// The entry page names one module script and one style sheet under /assets/ (with a
// build code in their names) that the table serves with their types.
TEST(InterfaceFiles, EntryPageIsServedAsBuiltAndItsAssetsResolve) {
    const auto page = serve_asset(interface_files(), "bramble://localhost/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body, read(built / "index.html"));
    EXPECT_EQ(page.headers.front().second, "text/html");

    const std::regex script(
        R"re(<script type="module" crossorigin src="(/assets/index-[A-Za-z0-9_-]{8}\.js)">)re");
    const std::regex sheet(
        R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[A-Za-z0-9_-]{8}\.css)">)re");
    // The matches point into page.body, so page must stay alive and unchanged while they are used.
    std::smatch js, css;
    ASSERT_TRUE(std::regex_search(page.body, js, script)) << page.body;
    ASSERT_TRUE(std::regex_search(page.body, css, sheet)) << page.body;
    EXPECT_LT(js.position(0), css.position(0));
    EXPECT_EQ(serve_asset(interface_files(), "bramble://localhost" + js[1].str()).headers.front().second,
              "text/javascript");
    EXPECT_EQ(serve_asset(interface_files(), "bramble://localhost" + css[1].str()).headers.front().second,
              "text/css");
}

} // namespace
} // namespace brambledock::assets
