#include "test_support/http_server.h"
#include "test_support/minisign_tool.h"
#include "test_support/scratch_dir.h"
#include "update/test_support/fake_host.h"
#include "update/updater.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace brambledock::update {
namespace {

using testing::FakeHost;
using testing::ProcessExited;

// The whole road a release travels: a store server with a manifest and a release file signed
// by the real minisign, the check, the download with its events, verification and installation.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(executable.parent_path());
        test_support::write_file(executable, "the running program, version 0.1.1");
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);

        const auto release = scratch / "brambledock-0.2.0";
        test_support::write_file(release, new_program);
        signature = key.sign(release, test_support::SignatureKind::Prehashed,
                             "timestamp:1714557600\tfile:brambledock\tversion:0.2.0");

        server.routes().Get("/api/updates.php", [this](const httplib::Request&, httplib::Response& response) {
            nlohmann::json manifest = {
                {"version", "0.2.0"},
                {"notes", "Corrections"},
                {"pub_date", "2024-05-01T10:00:00Z"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", server.url("/releases/brambledock-0.2.0")}, {"signature", signature}}}}},
            };
            response.set_content(manifest.dump(), "application/json");
        });
        server.routes().Get("/releases/brambledock-0.2.0",
                            [this](const httplib::Request&, httplib::Response& response) {
                                response.set_content(served_bytes.empty() ? new_program : served_bytes,
                                                     "application/octet-stream");
                            });
        server.start();
    }

    // The key is a parameter so that a test can configure one that did not sign the release.
    Updater make_updater(const std::string& pubkey) {
        const nlohmann::json settings = {{"active", true},
                                         {"dialog", false},
                                         {"endpoints", {server.url("/api/updates.php")}},
                                         {"pubkey", pubkey},
                                         {"requireSignedVersion", true}};
        // The marker path is the program's only argument. A relaunch passes it on to the new
        // program, which creates that file, and this is how the tests see that a relaunch took
        // place.
        UpdaterContext context{
            .build = {"BrambleDock", "0.1.1", "linux", "x86_64", ""},
            .program_args = {marker.string()},
            .executable = executable,
            .temp_root = temp_root.path(),
            .max_download_bytes = 1 << 30,
        };
        auto updater = Updater::create(settings.dump(), LoopbackHttp::Allowed, std::move(context), host);
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a success.
        EXPECT_TRUE(updater.ok()) << updater.error();
        return std::move(updater).value();
    }

    PendingUpdate checked(const Updater& updater) {
        auto update = updater.check({});
        EXPECT_TRUE(update.ok() && update.value()) << (update.ok() ? "no update" : update.error());
        return *update.value();
    }

    test_support::ScratchDir scratch;
    test_support::ScratchDir temp_root;
    test_support::MinisignKey key{scratch.path(), "release"};
    std::filesystem::path executable = scratch / "app" / "brambledock";
    std::filesystem::path marker = scratch / "relaunched";
    const std::string new_program = test_support::read_file(BRAMBLEDOCK_TOUCH);
    std::string signature;
    std::string served_bytes;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::vector<std::string> events;
    test_support::TestServer server;
};

TEST_F(UpdaterTest, CheckDownloadVerifyInstall) {
    const auto updater = make_updater(key.pubkey_setting());
    const auto update = checked(updater);
    EXPECT_EQ(update_metadata_json(update, 1)["version"], "0.2.0");

    int exit_code = -1;
    try {
        auto failed = updater.download_and_install(update, {}, [this](const DownloadEvent& event) {
            events.push_back(download_event_json(event)["event"]);
        });
        FAIL() << (failed.ok() ? "returned" : failed.error());
    } catch (const ProcessExited& exited) {
        exit_code = exited.code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(events.front(), "Started");
    EXPECT_EQ(events.back(), "Finished");
    EXPECT_EQ(host->cleanups, 1);
    EXPECT_EQ(test_support::read_file(executable), new_program);
    EXPECT_TRUE(testing::wait_for_file(marker, std::chrono::seconds(5)));
}

// Two installations of one offer at once, many times over: one replaces the program and
// starts it again, the other is refused, and no half-written program is left beside it.
TEST_F(UpdaterTest, ConcurrentInstallationsReplaceAndRelaunchOnce) {
    for (int round = 0; round < 12; ++round) {
        std::filesystem::remove(executable); // the last round's relaunched program may still run it
        test_support::write_file(executable, "the running program, version 0.1.1");
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        host = std::make_shared<FakeHost>();
        const auto updater = make_updater(key.pubkey_setting());
        const auto update = checked(updater);

        std::atomic<int> ended = 0;
        std::vector<std::string> refusals(2);
        auto install = [&](int index) {
            try {
                auto result = index == 0 ? updater.download_and_install(update, {}, {}) : [&] {
                    auto release = updater.download(update, {}, {});
                    return release ? updater.install(update, release.value(), std::nullopt)
                                   : Result<Ok>(Error{release.error()});
                }();
                refusals[index] = result.ok() ? "returned" : result.error();
            } catch (const ProcessExited&) {
                ++ended;
            }
        };
        std::thread first(install, 0);
        std::thread second(install, 1);
        first.join();
        second.join();

        EXPECT_EQ(ended, 1) << "round " << round;
        EXPECT_EQ(host->cleanups, 1) << "round " << round;
        const auto refused = refusals[0].empty() ? refusals[1] : refusals[0];
        EXPECT_EQ(refused, install_running_text) << "round " << round;
        EXPECT_EQ(test_support::read_file(executable), new_program) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(executable.parent_path()))
            EXPECT_EQ(entry.path(), executable) << "round " << round;
    }
}

TEST_F(UpdaterTest, DownloadThenInstallChecksTheBytesAgain) {
    const auto updater = make_updater(key.pubkey_setting());
    const auto update = checked(updater);
    auto release = updater.download(update, {}, {});
    ASSERT_TRUE(release.ok()) << release.error();

    // The kept bytes were changed since: the second check refuses them.
    const auto original = test_support::read_file(release->file());
    test_support::write_file(release->file(), original + "x");
    auto refused = updater.install(update, release.value(), false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The signature verification failed");
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1");

    test_support::write_file(release->file(), original);
    try {
        auto failed = updater.install(update, release.value(), false);
        FAIL() << (failed.ok() ? "returned" : failed.error());
    } catch (const ProcessExited& exited) {
        EXPECT_EQ(exited.code, 0);
    }
    EXPECT_EQ(test_support::read_file(executable), new_program);
    EXPECT_FALSE(testing::wait_for_file(marker, std::chrono::milliseconds(300))); // restartAfterInstall false
}

TEST_F(UpdaterTest, VerificationFailsAfterTheEndEventAndChangesNothing) {
    test_support::MinisignKey other{scratch.path(), "other"};
    const auto updater = make_updater(other.pubkey_setting());
    const auto update = checked(updater);
    auto result = updater.download_and_install(update, {}, [this](const DownloadEvent& event) {
        events.push_back(download_event_json(event)["event"]);
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "The signature was created with a different key than the one provided");
    EXPECT_EQ(events.back(), "Finished");
    EXPECT_EQ(host->cleanups, 0);
    EXPECT_EQ(test_support::read_file(executable), "the running program, version 0.1.1");
    EXPECT_TRUE(std::filesystem::is_empty(temp_root.path())); // a refused download leaves nothing
}

TEST(UpdaterStartUp, InsecureEndpointStopsStartUp) {
    // LoopbackHttp::Allowed does not help here, because the plain http address is not a loopback
    // one. The empty context is enough, as create() returns before using it.
    auto updater =
        Updater::create(R"({"endpoints": ["http://store.example/api/updates.php"], "pubkey": "K"})",
                        LoopbackHttp::Allowed, UpdaterContext{}, std::make_shared<FakeHost>());
    ASSERT_FALSE(updater.ok());
    EXPECT_EQ(updater.error(), updater_settings_error(insecure_endpoint_text));
}

} // namespace
} // namespace brambledock::update
