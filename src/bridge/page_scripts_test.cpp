/*
 * Checks the exact script text the host would run, since the page has to parse it as JavaScript.
 * The first test looks for filled placeholders inside the embedded bridge script; the second
 * compares whole delivery scripts.
 */
#include "bridge/page_scripts.h"

#include <gtest/gtest.h>

namespace brambledock::bridge {
namespace {

TEST(PageScripts, BootstrapCarriesThisRunsValuesAsStringLiterals) {
    // The key holds a quote and a backslash, the characters that JSON must escape; the slash in
    // the tag needs no escape and stays as it is.
    const auto script = bridge_bootstrap_script("linux", "ipc://localhost/", "ab\"c</script>\\d");
    EXPECT_NE(script.find("const osName = \"linux\";"), std::string::npos);
    EXPECT_NE(script.find("const ipcBase = \"ipc://localhost/\";"), std::string::npos);
    EXPECT_NE(script.find("const invokeKey = \"ab\\\"c</script>\\\\d\";"), std::string::npos);
    // Finding no placeholder name shows that the replacement tokens still match the embedded
    // script's spelling.
    EXPECT_EQ(script.find("__BRAMBLE_INVOKE_KEY__"), std::string::npos);
    EXPECT_EQ(script.find("__BRAMBLE_OS_NAME__"), std::string::npos);
    EXPECT_NE(link_opener_script().find("plugin:opener|open_url"), std::string::npos);
}

TEST(PageScripts, PayloadsBecomeExpressionsForTheirCallback) {
    EXPECT_EQ(callback_script(7, js_expression(Json{{"a", "é"}})),
              "window.__BRAMBLE_INTERNALS__.runCallback(7, {\"a\":\"é\"})");
    EXPECT_EQ(js_expression(Payload(Bytes{0, 255})), "new Uint8Array([0,255]).buffer");
    // No bytes still give a valid, empty buffer.
    EXPECT_EQ(js_expression(Payload(Bytes{})), "new Uint8Array([]).buffer");
    // Invalid UTF-8 from a command must not stop the delivery.
    EXPECT_EQ(json_text(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
    EXPECT_EQ(channel_message_script(3, 4, "null"),
              "window.__BRAMBLE_INTERNALS__.runCallback(3, {message: null, index: 4})");
    EXPECT_EQ(channel_end_script(3, 5), "window.__BRAMBLE_INTERNALS__.runCallback(3, {end: true, index: 5})");
    EXPECT_EQ(channel_fetch_script(3, 9, 6), "window.__BRAMBLE_INTERNALS__.fetchChannelData(3, 9, 6)");
}

} // namespace
} // namespace brambledock::bridge
