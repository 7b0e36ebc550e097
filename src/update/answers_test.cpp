/*
 * Pins how download options are laid over a pending update, and the exact JSON text of update
 * metadata and download events. The JSON is compared as dumped strings, so member order and
 * explicit nulls are part of what is checked.
 */
#include "update/download/download.h"
#include "update/pending_update.h"
#include "update/updater.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

TEST(Answers, DownloadOptionsOverrideACopyOnly) {
    PendingUpdate update;
    update.headers = {{"X-A", "1"}};
    DownloadOptions options;
    // A list that is set but empty replaces the update's headers; the unset one in the second half
    // of the test leaves them alone.
    options.headers = HttpHeaders{};
    options.timeout = std::chrono::milliseconds(20);
    options.restart_after_install = false;
    const auto copy = with_download_options(update, options);
    EXPECT_TRUE(copy.headers.empty());
    EXPECT_EQ(copy.timeout, std::chrono::milliseconds(20));
    EXPECT_FALSE(copy.relaunch);
    EXPECT_EQ(update.headers.size(), 1u);
    EXPECT_TRUE(update.relaunch);

    const auto untouched = with_download_options(update, DownloadOptions{});
    EXPECT_EQ(untouched.headers, update.headers);
    EXPECT_FALSE(untouched.timeout);
    EXPECT_TRUE(untouched.relaunch);
}

TEST(Answers, UpdateMetadataAndDownloadEvents) {
    PendingUpdate update;
    update.current_version = "0.1.1";
    update.version = "0.2.0";
    update.date_text = "2024-05-01T10:00:00Z";
    // The raw JSON keeps "v0.2.0" as received beside the plain "0.2.0" of the update's own
    // version, and comes out with its members in the same order.
    update.raw_json = nlohmann::ordered_json::parse(R"({"version": "v0.2.0", "url": "https://s.example/b"})");
    EXPECT_EQ(
        update_metadata_json(update, 7).dump(),
        R"({"rid":7,"currentVersion":"0.1.1","version":"0.2.0","date":"2024-05-01T10:00:00Z","body":null,)"
        R"("rawJson":{"version":"v0.2.0","url":"https://s.example/b"}})");

    using Kind = DownloadEvent::Kind;
    EXPECT_EQ(download_event_json({Kind::Started, 12, 0}).dump(),
              R"({"event":"Started","data":{"contentLength":12}})");
    // An unknown length is written as null, so the member is present in either case.
    EXPECT_EQ(download_event_json({Kind::Started, std::nullopt, 0}).dump(),
              R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(download_event_json({Kind::Progress, std::nullopt, 5}).dump(),
              R"({"event":"Progress","data":{"chunkLength":5}})");
    EXPECT_EQ(download_event_json({Kind::Finished, std::nullopt, 0}).dump(), R"({"event":"Finished"})");
}

} // namespace
} // namespace brambledock::update
