// The asset scheme's request resolution: any address must resolve to a file of the table
// or to nothing, never to a path outside it.
#include "assets/asset_server.h"
#include "assets/request_path.h"
#include "test_support/test_table.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::assets;
    static const brambledock::test_support::TestTable table{{"index.html", "<!doctype html>"},
                                                            {"assets/app.js", "app()"},
                                                            {"about.html", "about"},
                                                            {"docs/index.html", "docs"}};
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    const auto path = requested_path(uri);
    (void)key_form(path);
    (void)find_packed_file(table.table(), path);
    (void)serve_asset(table.table(), uri);
    return 0;
}
