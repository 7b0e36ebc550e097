/*
 * Checks the translation between the program's private scheme addresses and WebView2's http
 * spelling as plain text work, with no browser involved. The first test takes swap_origin alone,
 * and the next ones build an OriginTranslation from a list of scheme names and apply it to
 * addresses in both directions and to a script. The last two search the text of generated page
 * scripts for pieces that must or must not be there, without running them.
 */
#include "platform/webview2/webview2_addresses.h"

#include <gtest/gtest.h>

namespace brambledock::platform::webview2 {
namespace {

TEST(WebView2Addresses, SwapOriginMovesOnlyTheOriginItselfOrAnAddressOnIt) {
    const std::string from = "bramble://localhost", to = "http://bramble.localhost";
    const struct {
        std::string text, expected;
    } cases[] = {
        {"bramble://localhost", "http://bramble.localhost"},
        {"bramble://localhost/", "http://bramble.localhost/"},
        {"bramble://localhost/a/b.js?x=1#top", "http://bramble.localhost/a/b.js?x=1#top"},
        {"bramble://localhost?q", "http://bramble.localhost?q"},
        {"bramble://localhost#f", "http://bramble.localhost#f"},
        // Another host that merely starts the same, or a port, is not this origin.
        {"bramble://localhost.evil.example/", "bramble://localhost.evil.example/"},
        {"bramble://localhostx", "bramble://localhostx"},
        {"bramble://localhost:8080/", "bramble://localhost:8080/"},
        // Only at the start: a value that names the origin later stays as it is.
        {"see bramble://localhost/", "see bramble://localhost/"},
        {"", ""},
    };
    // All rows share this one check, so the input is printed to tell which one failed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(swap_origin(text, from, to), expected) << text;
}

TEST(WebView2Addresses, TranslationGoesBothWaysForEachSchemeAndLeavesOthersAlone) {
    // Two schemes, so a translation that tried only the first name would fail on the ipc
    // addresses.
    const OriginTranslation translation({"bramble", "ipc"});
    EXPECT_EQ(translation.to_web("bramble://localhost/index.html"), "http://bramble.localhost/index.html");
    // The percent escapes must come out as they went in: only the origin changes, and the path is
    // not decoded.
    EXPECT_EQ(translation.to_web("ipc://localhost/plugin%3Aupdater%7Ccheck"),
              "http://ipc.localhost/plugin%3Aupdater%7Ccheck");
    EXPECT_EQ(translation.from_web("http://ipc.localhost"), "ipc://localhost");
    EXPECT_EQ(translation.from_web("http://bramble.localhost/a?b"), "bramble://localhost/a?b");
    // The second address has no scheme name in front of the host and the third names a scheme that
    // is not in the list, so neither may be touched.
    for (const std::string other :
         {"https://store.example/", "http://localhost/", "http://other.localhost/"}) {
        EXPECT_EQ(translation.to_web(other), other);
        EXPECT_EQ(translation.from_web(other), other);
    }
}

TEST(WebView2Addresses, SchemeOfAnAddressIsTheSchemeWhoseOriginItIsOn) {
    const OriginTranslation translation({"bramble", "ipc"});
    const struct {
        std::string uri;
        const char* scheme;
    } cases[] = {
        {"http://bramble.localhost/", "bramble"}, {"http://bramble.localhost", "bramble"},
        {"http://ipc.localhost/greet", "ipc"},    {"http://bramble.localhost.example/", nullptr},
        {"https://bramble.localhost/", nullptr},  {"http://localhost/", nullptr},
    };
    for (const auto& [uri, scheme] : cases) {
        // The result is a pointer, null for no match, and is tested before it is read, so a miss
        // fails its row instead of crashing the test.
        const std::string* found = translation.scheme_of(uri);
        if (!scheme)
            EXPECT_EQ(found, nullptr) << uri;
        else
            EXPECT_TRUE(found && *found == scheme) << uri;
    }
}

TEST(WebView2Addresses, PageScriptsNameTheSchemesInWebView2sSpelling) {
    const OriginTranslation translation({"ipc"});
    // Here the address stands in the middle of the text, twice and in both kinds of quotes, and
    // each occurrence must be replaced.
    EXPECT_EQ(translation.script_for_web("const a = 'ipc://localhost/'; const b = \"ipc://localhost/x\";"),
              "const a = 'http://ipc.localhost/'; const b = \"http://ipc.localhost/x\";");
}

TEST(WebView2Addresses, GuardedScriptHoldsTheScriptAndPatternsExactlyOnce) {
    // A script and a pattern that name the template's own placeholders go in as they are.
    const std::string source = "window.seen = '__BRAMBLE_GUARDED_SCRIPT__;__BRAMBLE_PAGE_PATTERNS__';";
    const std::string script =
        guarded_script({source, {"bramble://localhost/*", "a\"b</script>__BRAMBLE_PAGE_PATTERNS__"}});
    EXPECT_NE(script.find(source), std::string::npos);
    // The patterns go in as an array of quoted strings, in which the double quote inside the
    // second pattern gets a backslash.
    EXPECT_NE(script.find(R"(["bramble://localhost/*","a\"b</script>__BRAMBLE_PAGE_PATTERNS__"])"),
              std::string::npos);
    // The source once, the placeholders nowhere else.
    EXPECT_EQ(script.find(source), script.rfind(source));
    // The first placeholder in the whole script must be the one inside the inserted source, so its
    // position is the source's start plus its offset within the source.
    EXPECT_EQ(script.find("__BRAMBLE_GUARDED_SCRIPT__"),
              script.find(source) + source.find("__BRAMBLE_GUARDED"));
}

TEST(WebView2Addresses, MessageChannelNameIsAQuotedLiteral) {
    const std::string script = message_channel_script("a'b\"c");
    // The name becomes the argument of a call, as a double-quoted literal: its double quote is
    // escaped, its single quote needs nothing.
    EXPECT_NE(script.find(R"(})("a'b\"c");)"), std::string::npos);
    EXPECT_EQ(script.find("__BRAMBLE_HANDLER_NAME__"), std::string::npos);
}

} // namespace
} // namespace brambledock::platform::webview2
