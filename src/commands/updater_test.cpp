/*
 * Drives the updater commands from the page's side of the bridge to the file system: a local
 * server offers version 0.2.0, a real key signs it, and the tests read the answers, the events and
 * the executable on disk. Each fixture test first calls register_updater, then usually a check,
 * whose `rid` the later commands need. Ending the process is replaced by an exception, so a
 * successful installation shows up as an error answer with the exit code. The last test starts the
 * updater from the build's own settings, without a bridge.
 */
#include "app/lifecycle_exit.h"
#include "bridge/page_scripts.h"
#include "commands/bridge_fixture.h"
#include "commands/updater.h"
#include "test_support/expected_text.h"
#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"
#include "update/test_support/fake_host.h"

#include <brambledock/build_settings.h>
#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using app::Lifecycle;
using app::LifecycleExit;
using commands::make_updater_component;
using commands::start_updater;

using bridge::Json;

// Where a test's process would have ended: exit_process throws this, and the install
// command turns it into an error answer the test can read.
struct Ended : std::runtime_error {
    // The code goes into the text because run_installation passes only what() on to the page.
    explicit Ended(int code) : std::runtime_error("process ended with code " + std::to_string(code)) {}
};

// Must stay equal to the text Ended builds for code 0; the installation tests take it as the sign
// of success.
constexpr const char* ended_with_0 = "process ended with code 0";

// The four commands through a real bridge (with a test main loop), against a store server on
// loopback and a release signed by the real minisign.
class UpdaterComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(executable.parent_path());
        test_support::write_file(executable, "the running program, version 0.1.1");
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        const auto release = scratch / "release";
        test_support::write_file(release, new_program);
        // The signed comment names the same version as the manifest, since register_updater turns
        // on `requireSignedVersion`. Raising one means raising the other.
        signature = key.sign(release, test_support::SignatureKind::Prehashed,
                             "timestamp:1\tfile:release\tversion:0.2.0");

        // The manifest is built at each request, not here, because it contains the server's own
        // address.
        server.routes().Get("/api/updates.php", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(manifest_text(), "application/json");
        });
        server.routes().Get("/release", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(new_program, "application/octet-stream");
        });
        server.start();
        // Counts how often the clean-up ran: once when an installation ends the program, and not
        // at all when it fails before that.
        lifecycle.add_cleanup([this] { ++cleanups; });
    }

    // Takes the key and the running version so that a test can trust a foreign key or already run
    // the offered version. It needs the started server for the endpoint's address. A failed ASSERT
    // in here leaves only this helper, and the test itself goes on.
    void register_updater(const std::string& pubkey, std::string running_version = "0.1.1") {
        const Json settings = {{"endpoints", {server.url("/api/updates.php")}},
                               {"pubkey", pubkey},
                               {"requireSignedVersion", true}};
        UpdaterContext context{
            .build = {"BrambleDock", std::move(running_version), "linux", "x86_64", ""},
            .program_args = lifecycle.arguments(),
            .executable = executable,
            .temp_root = temp_root.path(),
            .max_download_bytes = 1 << 30,
        };
        // Both this host and the lifecycle throw Ended, so no path to the exit can end the test
        // program itself.
        auto host = std::make_shared<LifecycleExit>(lifecycle, [](int code) { throw Ended(code); });
        auto parsed = parse_updater_settings(settings.dump(), LoopbackHttp::Allowed);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        // Skipped versions are written to this folder, where a test can read the file.
        parsed->choice_files = OfferChoiceFiles::in(data_folder.path());
        h.bridge.register_component(make_updater_component(std::make_shared<const Updater>(
            Updater::create(std::move(parsed).value(), std::move(context), host))));
    }

    // Members deliberately out of alphabetical order: answers must keep them as sent.
    std::string manifest_text() const {
        // A plain nlohmann::json would sort the members to pub_date, signature, url, version, and
        // the order test could no longer tell a kept order from a sorted one.
        const nlohmann::ordered_json manifest = {{"version", "0.2.0"},
                                                 {"pub_date", "2024-05-01T10:00:00Z"},
                                                 {"url", server.url("/release")},
                                                 {"signature", signature}};
        return manifest.dump();
    }

    // The answer of a call, as {"ok": …, "body": …}.
    Json call(const std::string& command, Json args) {
        // A missing answer becomes a plain string, which equals none of the expected objects, so
        // the comparison fails and shows it.
        auto answer = h.call(command, std::move(args));
        return answer ? Json{{"ok", answer->ok}, {"body", answer->body.json()}} : Json("no answer");
    }

    // The events the page received on channel 7, in order.
    std::vector<std::string> events() const {
        // Matches the event names alone and not the channel number, so a test has to read the
        // events before it uses a second channel.
        std::vector<std::string> received;
        for (const auto& script : h.page_log) {
            for (const char* event : {"Started", "Progress", "Finished"}) {
                if (script.find(std::string("\"event\":\"") + event + "\"") != std::string::npos)
                    received.emplace_back(event);
            }
        }
        return received;
    }

    // The order of these members matters. The key, executable and marker are built from `scratch`,
    // so it comes first; the server comes last and is destroyed first, while the data its routes
    // read still exists.
    test_support::ScratchDir scratch;
    test_support::ScratchDir temp_root;
    test_support::ScratchDir data_folder;
    test_support::MinisignKey key{scratch.path(), "release"};
    std::filesystem::path executable = scratch / "app" / "brambledock";
    std::filesystem::path marker = scratch / "relaunched";
    const std::string new_program = test_support::read_file(BRAMBLEDOCK_TOUCH); // an ELF that leaves a trace
    std::string signature;
    // Atomic because the clean-up runs on the installation's thread while the test reads the count
    // on its own.
    std::atomic<int> cleanups = 0;
    // The marker's path is the program's only argument. It is passed on to the relaunched program,
    // which creates that file, so the real spawn_detached can be observed from outside.
    Lifecycle lifecycle{{marker.string()},
                        {.executable_path = [this]() -> Result<std::filesystem::path> { return executable; },
                         .spawn_detached = Lifecycle::platform_system().spawn_detached,
                         .exit_process = [](int code) { throw Ended(code); }}};
    test_support::BridgeHarness h;
    test_support::TestServer server;
};

TEST_F(UpdaterComponentTest, CheckAnswersTheOfferAndKeepsIt) {
    register_updater(key.pubkey_setting());
    const auto answer = call("plugin:updater|check", Json::object());
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    const auto& metadata = answer["body"];
    EXPECT_EQ(metadata["currentVersion"], "0.1.1");
    EXPECT_EQ(metadata["version"], "0.2.0");
    EXPECT_EQ(metadata["date"], "2024-05-01T10:00:00Z");
    // The manifest has no release notes, which the answer reports as null rather than leaving the
    // member out.
    EXPECT_EQ(metadata["body"], nullptr);
    EXPECT_EQ(metadata["rawJson"]["signature"], signature);
    const auto rid = metadata["rid"].get<bridge::ResourceId>();
    // Looks the id up in the web view's own table, which proves that the offer was kept and not
    // just described.
    EXPECT_EQ(h.bridge.resources(h.webview)->get<PendingUpdate>(rid)->version, "0.2.0");
}

TEST_F(UpdaterComponentTest, CheckAnswersTheManifestInItsOwnMemberOrder) {
    register_updater(key.pubkey_setting());
    const auto answer = h.call("plugin:updater|check");
    ASSERT_TRUE(answer && answer->ok);
    // The text the page receives carries the manifest as the store sent it.
    EXPECT_NE(bridge::json_text(answer->body.json()).find("\"rawJson\":" + manifest_text()),
              std::string::npos)
        << bridge::json_text(answer->body.json());
}

TEST_F(UpdaterComponentTest, NoUpdateIsNull) {
    // The running version equals the offered 0.2.0, and an equal version is no update.
    register_updater(key.pubkey_setting(), "0.2.0");
    EXPECT_EQ(call("plugin:updater|check", Json::object()), (Json{{"ok", true}, {"body", nullptr}}));
}

TEST_F(UpdaterComponentTest, ASkippedVersionIsNoLongerOfferedAndTheFeedStatusIsNullWithoutAFeed) {
    register_updater(key.pubkey_setting());
    const auto answer = call("plugin:updater|check", Json::object());
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    EXPECT_FALSE(answer["body"].contains("critical")); // without a signed feed nothing is critical
    EXPECT_EQ(call("plugin:updater|skip_version", {{"rid", answer["body"]["rid"]}}),
              (Json{{"ok", true}, {"body", nullptr}}));
    // The server still sends the same manifest, so the null comes from the recorded choice.
    EXPECT_EQ(call("plugin:updater|check", Json::object()), (Json{{"ok", true}, {"body", nullptr}}));
    EXPECT_EQ(test_support::read_file(data_folder / "update-skipped.json"), "{\"version\":\"0.2.0\"}\n");
    EXPECT_EQ(call("plugin:updater|feed_status", Json::object()), (Json{{"ok", true}, {"body", nullptr}}));
    // No check has handed out 99, so the id names nothing in the table.
    EXPECT_EQ(call("plugin:updater|skip_version", {{"rid", 99}}),
              (Json{{"ok", false}, {"body", "resource id 99 is invalid"}}));
}

TEST_F(UpdaterComponentTest, ArgumentAndHandleErrors) {
    register_updater(key.pubkey_setting());
    struct Case {
        const char* command;
        Json args;
        std::string error; // a prefix when it ends in "…"
    };
    // None of the cases makes an offer first, so no id in them is valid. A lone "…" is an empty
    // prefix and accepts any error text, which leaves open which missing argument install reports.
    const Case cases[] = {
        {"plugin:updater|check", {{"timeout", "soon"}}, "invalid args `timeout` for command `check`: …"},
        {"plugin:updater|check",
         {{"headers", Json::array({Json::array({"Bad Name", "x"})})}},
         "invalid HTTP header name"},
        {"plugin:updater|download_and_install",
         {{"onEvent", "__CHANNEL__:7"}},
         "invalid args `rid` for command `download_and_install`: command download_and_install missing "
         "required key rid"},
        {"plugin:updater|download_and_install",
         {{"rid", 99}, {"onEvent", "__CHANNEL__:7"}},
         "resource id 99 is invalid"},
        {"plugin:updater|download", {{"rid", 99}, {"onEvent", "__CHANNEL__:7"}}, "resource id 99 is invalid"},
        {"plugin:updater|install", {{"updateRid", 1}}, "…"},
    };
    for (const auto& test : cases) {
        const auto answer = call(test.command, test.args);
        // Stops at the first command that succeeds, while a wrong text below is noted and the loop
        // goes on.
        ASSERT_EQ(answer["ok"], false) << test.command << " " << test.args.dump() << " → " << answer.dump();
        EXPECT_TRUE(test_support::matches_expected_text(answer["body"].get<std::string>(), test.error))
            << test.command;
    }
}

TEST_F(UpdaterComponentTest, DownloadAndInstallReplacesRelaunchesAndEnds) {
    register_updater(key.pubkey_setting());
    const auto rid = call("plugin:updater|check", Json::object())["body"]["rid"];
    const auto answer =
        call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    // The process would have ended here with code 0, after the clean-up, with the new program started.
    EXPECT_EQ(answer, (Json{{"ok", false}, {"body", ended_with_0}}));
    // The clean-up has to run exactly once, before the exit.
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(test_support::read_file(executable), new_program);
    // The new program runs as a process of its own and may leave its marker only after the answer
    // has arrived, hence the wait.
    EXPECT_TRUE(testing::wait_for_file(marker, std::chrono::seconds(5)));
    const auto received = events();
    // One Started, at least one Progress and one Finished make three; a larger release may bring
    // more Progress events. The check also guards front() and back() against an empty list.
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received.front(), "Started");
    EXPECT_EQ(received.back(), "Finished");
}

TEST_F(UpdaterComponentTest, DownloadThenInstallWithoutRestart) {
    register_updater(key.pubkey_setting());
    const auto update_rid = call("plugin:updater|check", Json::object())["body"]["rid"];
    const auto downloaded =
        call("plugin:updater|download", {{"rid", update_rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_EQ(downloaded["ok"], true) << downloaded.dump();
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1"); // not installed yet

    // The two ids name different things: the offer from the check and the file from the download.
    const auto answer =
        call("plugin:updater|install",
             {{"updateRid", update_rid}, {"bytesRid", downloaded["body"]}, {"restartAfterInstall", false}});
    EXPECT_EQ(answer, (Json{{"ok", false}, {"body", ended_with_0}}));
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(test_support::read_file(executable), new_program);
    // That nothing was relaunched can only be shown by waiting; a marker that appeared after 300
    // ms would go unnoticed.
    EXPECT_FALSE(testing::wait_for_file(marker, std::chrono::milliseconds(300)));
}

TEST_F(UpdaterComponentTest, FailedVerificationAnswersTheTextAndChangesNothing) {
    // The release is signed with `key` while the updater trusts `other`, so the download succeeds
    // and only the verification fails.
    test_support::MinisignKey other{scratch.path(), "other"};
    register_updater(other.pubkey_setting());
    const auto rid = call("plugin:updater|check", Json::object())["body"]["rid"];
    const auto answer =
        call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    EXPECT_EQ(answer,
              (Json{{"ok", false},
                    {"body", "The signature was created with a different key than the one provided"}}));
    // Finished reports the end of the transfer, not a valid signature, so it arrives even though
    // the release is refused.
    EXPECT_EQ(events().back(), "Finished");
    EXPECT_EQ(cleanups, 0);
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1");
    // The update is still offered, so the page may try again.
    EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}, {"onEvent", "__CHANNEL__:8"}})["body"],
              "The signature was created with a different key than the one provided");
}

TEST(UpdaterStartUp, ThisBuildsUpdaterStartsForItsStore) {
    Lifecycle lifecycle({}, {});
    // No data folder is given, so this start succeeds only in a build that does not require the
    // signed feed.
    auto started = start_updater(build::store_url, {}, std::make_shared<LifecycleExit>(lifecycle));
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started.value()->settings().endpoints,
              std::vector<std::string>{std::string(build::store_url) + "/api/updates.php"});
    EXPECT_TRUE(started.value()->settings().require_signed_version);
    EXPECT_EQ(started.value()->context().max_download_bytes, build::max_download_bytes);

    // A store address the build does not allow plain HTTP to stops start-up with the reason.
    auto refused = start_updater("http://store.example", {}, std::make_shared<LifecycleExit>(lifecycle));
    ASSERT_FALSE(refused.ok());
    // The whole text is compared, as it is what the program prints when start-up stops.
    EXPECT_EQ(refused.error(), updater_settings_error(insecure_endpoint_text));
}

} // namespace
} // namespace brambledock::update
