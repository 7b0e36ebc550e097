/*
 * Pins what the updater's settings accept, default to and refuse, down to the wording of the
 * errors. JSON texts go through parse_updater_settings, so alias lookup, duplicate detection,
 * value readers and the transport rule are exercised together. One table holds the faults beside
 * the near misses that must pass. The last tests take the other way in, store_updater_settings,
 * first with this build's own constants and then with sample addresses.
 */
#include "test_support/expected_text.h"
#include "update/settings.h"

#include <brambledock/build_settings.h>
#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

TEST(Settings, ReadsEveryKeyInEitherSpelling) {
    // `active` and `dialog` are keys the parser does not read; they show that unknown ones are
    // ignored. In this raw string the JSON itself escapes the backslash, so the argument read is
    // /D=C:\x with a single one.
    auto camel = parse_updater_settings(R"({"active": true, "dialog": false,
        "endpoints": ["https://store.example/api/updates.php"], "pubkey": "KEY",
        "requireSignedVersion": true, "allowDowngrades": true, "dangerousInsecureTransportProtocol": true,
        "dangerousAcceptInvalidCerts": true, "dangerousAcceptInvalidHostnames": true,
        "windows": {"installMode": "quiet", "installerArgs": ["/D=C:\\x"]}})",
                                        LoopbackHttp::Refused);
    // The same settings in kebab case. The kebab forms of the stall limit and the ZIP byte cap are
    // tried in the next test.
    auto kebab =
        parse_updater_settings(R"({"endpoints": ["https://store.example/api/updates.php"], "pubkey": "KEY",
        "require-signed-version": true, "allow-downgrades": true, "dangerous-insecure-transport-protocol": true,
        "dangerous-accept-invalid-certs": true, "dangerous-accept-invalid-hostnames": true,
        "windows": {"install-mode": "quiet", "installer-args": ["/D=C:\\x"]}})",
                               LoopbackHttp::Refused);
    // Every value expected here differs from its default, so a key that is not recognised shows
    // up: without the `install-mode` alias, for example, the mode would stay Passive.
    for (const auto* parsed : {&camel, &kebab}) {
        // The message after << is built only when the check fails, so error() is asked only of a
        // failed result.
        ASSERT_TRUE(parsed->ok()) << parsed->error();
        const auto& settings = parsed->value();
        EXPECT_EQ(settings.endpoints, std::vector<std::string>{"https://store.example/api/updates.php"});
        EXPECT_EQ(settings.pubkey, "KEY");
        EXPECT_TRUE(settings.require_signed_version && settings.allow_downgrades &&
                    settings.dangerous_insecure_transport_protocol &&
                    settings.dangerous_accept_invalid_certs && settings.dangerous_accept_invalid_hostnames);
        EXPECT_EQ(settings.windows.install_mode, InstallMode::Quiet);
        EXPECT_EQ(settings.windows.installer_args, std::vector<std::string>{"/D=C:\\x"});
    }
}

TEST(Settings, DefaultsAreTheSafeOnes) {
    // Gives only the required key, so everything checked below comes from the defaults.
    auto parsed = parse_updater_settings(R"({"pubkey": "KEY"})", LoopbackHttp::Refused);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(parsed->endpoints.empty());
    // Joined with ||, so a single switch that is on by default fails the check.
    EXPECT_FALSE(parsed->require_signed_version || parsed->allow_downgrades ||
                 parsed->dangerous_insecure_transport_protocol || parsed->dangerous_accept_invalid_certs ||
                 parsed->dangerous_accept_invalid_hostnames);
    EXPECT_EQ(parsed->windows.install_mode, InstallMode::Passive);
    EXPECT_TRUE(parsed->windows.installer_args.empty());
    EXPECT_EQ(parsed->stall_limit, std::chrono::seconds(30));
    // Compares with the type's own defaults, so changing those caps needs no change here.
    EXPECT_EQ(parsed->zip_limits, ZipLimits{});

    // One cap in each spelling, to show that the two can be mixed in one object.
    auto caps = parse_updater_settings(R"({"pubkey": "K", "zipMaxEntries": 3, "zip-max-bytes": 1024})",
                                       LoopbackHttp::Refused);
    ASSERT_TRUE(caps.ok()) << caps.error();
    EXPECT_EQ(caps->zip_limits, (ZipLimits{3, 1024}));

    // A fraction of a second must survive the conversion: 0.25 * 1000 is 250 ms.
    auto short_stall =
        parse_updater_settings(R"({"pubkey": "K", "stall-limit-seconds": 0.25})", LoopbackHttp::Refused);
    ASSERT_TRUE(short_stall.ok()) << short_stall.error();
    EXPECT_EQ(short_stall->stall_limit, std::chrono::milliseconds(250));
}

TEST(Settings, Faults) {
    struct Case {
        // The rows only borrow their texts, so any string built at run time must outlive the
        // table.
        const char* json;
        LoopbackHttp loopback;
        const char* error; // empty: accepted
    };
    // An owned copy, because the table needs a null-terminated text and a string_view does not
    // promise one.
    const std::string insecure(insecure_endpoint_text);
    // The root object and 100 arrays make 101 levels, over the limit of 64. The text is otherwise
    // well formed, and the parser must refuse it before `windows` is found not to be an object.
    const std::string too_deep =
        R"({"pubkey": "K", "windows": )" + std::string(100, '[') + std::string(100, ']') + "}";
    // Each row has one fault, or none when its error is empty. Some rows guard less obvious rules:
    // 127.0.0.1.evil.example only begins like a loopback address and stays refused; a good https
    // endpoint does not excuse the http one after it; and the insecure switch works although it is
    // written after the endpoints it permits. Where a message is not spelled out in full the row
    // has "…", so the texts are compared with matches_expected_text rather than for equality.
    const Case cases[] = {
        {R"({"endpoints": ["https://s.example/u"]})", LoopbackHttp::Refused, "missing field `pubkey`"},
        {R"({"pubkey": "K", "requireSignedVersion": true, "require-signed-version": true})",
         LoopbackHttp::Refused, "duplicate field `requireSignedVersion`"},
        {R"({"pubkey": "K", "pubkey": "L"})", LoopbackHttp::Refused, "duplicate field `pubkey`"},
        {R"({"pubkey": "K", "windows": {"installMode": "quiet", "install-mode": "passive"}})",
         LoopbackHttp::Refused, "duplicate field `installMode`"},
        {R"({"pubkey": "K", "endpoints": ["http://s.example/u"]})", LoopbackHttp::Refused, insecure.c_str()},
        {R"({"pubkey": "K", "endpoints": ["https://s.example/u", "http://s.example/u"]})",
         LoopbackHttp::Refused, insecure.c_str()},
        {R"({"pubkey": "K", "endpoints": ["http://127.0.0.1:8787/api/updates.php"]})", LoopbackHttp::Refused,
         insecure.c_str()},
        {R"({"pubkey": "K", "endpoints": ["http://127.0.0.1:8787/api/updates.php"]})", LoopbackHttp::Allowed,
         ""},
        {R"({"pubkey": "K", "endpoints": ["http://[::1]:8787/u", "http://localhost/u"]})",
         LoopbackHttp::Allowed, ""},
        {R"({"pubkey": "K", "endpoints": ["http://127.0.0.1.evil.example/u"]})", LoopbackHttp::Allowed,
         insecure.c_str()},
        {R"({"pubkey": "K", "endpoints": ["http://s.example/u"]})", LoopbackHttp::Allowed, insecure.c_str()},
        {R"({"pubkey": "K", "endpoints": ["http://s.example/u"], "dangerous-insecure-transport-protocol": true})",
         LoopbackHttp::Refused, ""},
        {R"({"pubkey": "K", "endpoints": ["/api/updates.php"]})", LoopbackHttp::Refused,
         "invalid value for `endpoints`: …"},
        {R"({"pubkey": "K", "endpoints": "https://s.example/u"})", LoopbackHttp::Refused,
         "invalid type for `endpoints`: …"},
        {R"({"pubkey": "K", "allowDowngrades": "yes"})", LoopbackHttp::Refused,
         "invalid type for `allowDowngrades`: …"},
        {R"({"pubkey": "K", "windows": {"installMode": "silent"}})", LoopbackHttp::Refused,
         "invalid value for `installMode`: …"},
        {R"({"pubkey": "K",})", LoopbackHttp::Refused, "…"},
        {R"({"pubkey": "K", "stallLimitSeconds": 0})", LoopbackHttp::Refused,
         "invalid value for `stallLimitSeconds`: …"},
        {R"({"pubkey": "K", "stallLimitSeconds": -3})", LoopbackHttp::Refused,
         "invalid value for `stallLimitSeconds`: …"},
        {R"({"pubkey": "K", "stallLimitSeconds": "30"})", LoopbackHttp::Refused,
         "invalid value for `stallLimitSeconds`: …"},
        {R"({"pubkey": "K", "stallLimitSeconds": 1e9})", LoopbackHttp::Refused,
         "invalid value for `stallLimitSeconds`: …"},
        {R"({"pubkey": "K", "zipMaxEntries": 0})", LoopbackHttp::Refused,
         "invalid value for `zipMaxEntries`: …"},
        {R"({"pubkey": "K", "zipMaxBytes": 1.5})", LoopbackHttp::Refused,
         "invalid value for `zipMaxBytes`: …"},
        {R"({"pubkey": "K", "stallLimitSeconds": 1, "stall-limit-seconds": 2})", LoopbackHttp::Refused,
         "duplicate field `stallLimitSeconds`"},
        {too_deep.c_str(), LoopbackHttp::Refused,
         "the JSON text nests objects and arrays deeper than 64 levels"},
    };
    for (const auto& test : cases) {
        auto parsed = parse_updater_settings(test.json, test.loopback);
        std::string_view expected = test.error;
        if (expected.empty()) {
            // EXPECT, not ASSERT, so the remaining rows still run after a failure here.
            EXPECT_TRUE(parsed.ok()) << test.json << " → " << parsed.error();
            continue;
        }
        // Has to stop the test, since the next line reads an error that a successful result does
        // not have.
        ASSERT_FALSE(parsed.ok()) << test.json;
        EXPECT_TRUE(test_support::matches_expected_text(parsed.error(), expected)) << test.json;
    }
}

TEST(Settings, StartUpFailureNamesTheSection) {
    const auto text = updater_settings_error(insecure_endpoint_text);
    EXPECT_NE(text.find("updater"), std::string::npos);
    // The reason must close the message unchanged, whatever the words before it.
    EXPECT_TRUE(text.ends_with(insecure_endpoint_text));
}

TEST(Settings, ThisBuildsOwnSettingsAreAccepted) {
    // Uses the constants this build was configured with, so a plain http loopback store without
    // the matching permission fails here, before the program is ever started with it.
    auto parsed =
        store_updater_settings(build::store_url, build::update_pubkey,
                               build::allow_loopback_http ? LoopbackHttp::Allowed : LoopbackHttp::Refused);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // The expected text is a plain concatenation while the endpoint was normalised, so this also
    // requires the build's store address to be in normalised form already.
    EXPECT_EQ(parsed->endpoints,
              std::vector<std::string>{std::string(build::store_url) + "/api/updates.php"});
    // store_updater_settings copies the key without examining it; the length check notices one
    // that was cut short in the build settings.
    EXPECT_EQ(parsed->pubkey.size(), 152u);
    EXPECT_TRUE(parsed->require_signed_version);
    EXPECT_FALSE(parsed->allow_downgrades);
}

// A build's store address is held to the same transport rule as a configured endpoint.
TEST(Settings, AStoreAddressOffLoopbackMustUseHttps) {
    EXPECT_TRUE(store_updater_settings("https://store.example", "K", LoopbackHttp::Refused).ok());
    EXPECT_TRUE(store_updater_settings("http://127.0.0.1:8787", "K", LoopbackHttp::Allowed).ok());
    // Each pair breaks one half of the rule: a host off loopback gains nothing from the
    // permission, and a loopback address is refused without it.
    for (const auto& [store_url, loopback] : {std::pair{"http://store.example", LoopbackHttp::Allowed},
                                              std::pair{"http://127.0.0.1:8787", LoopbackHttp::Refused}}) {
        const auto refused = store_updater_settings(store_url, "K", loopback);
        ASSERT_FALSE(refused.ok()) << store_url;
        // Compared for equality, because the transport error is passed on with nothing added
        // around it.
        EXPECT_EQ(refused.error(), insecure_endpoint_text);
    }
}

} // namespace
} // namespace brambledock::update
