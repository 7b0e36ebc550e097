// The player's choices over what the real store's signed feed lists: a skipped release comes
// back only as a newer one, a critical one cannot be skipped, a phased one waits for this
// installation's day, and the feed's freshness is what the data folder remembers.
#include "server/api/server_settings.h"
#include "server/releases/release_store.h"
#include "server/tests/feed_publisher.h"
#include "server/tests/test_store.h"
#include "update/offer_choices.h"
#include "update/test_support/fake_host.h"
#include "update/updater.h"

#include <fstream>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

constexpr std::int64_t day = 86'400;

class FeedChoices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!publisher.ready()) {
            GTEST_SKIP() << "minisign is not installed";
        }
        std::filesystem::create_directories(folder.path() / "tmp");
        std::filesystem::create_directories(data());
    }

    // The updater of a 0.1.1 build for linux-x86_64, its feed and choices in `data`.
    update::Updater updater() const {
        auto settings = update::store_updater_settings(store.address(), publisher.feed_key().setting,
                                                       update::LoopbackHttp::Allowed)
                            .value();
        settings.signed_feed =
            update::SignedFeedSettings{store.address() + "/api/feed.php?name=program",
                                       publisher.feed_key().setting, data() / "update-feed.json"};
        settings.choice_files = update::OfferChoiceFiles::in(data());
        update::UpdaterContext context{
            .build = {"BrambleDock", "0.1.1", "linux", "x86_64", ""},
            .program_args = {},
            .executable = folder.path() / "brambledock",
            .temp_root = folder.path() / "tmp",
            .max_download_bytes = std::uint64_t{1} << 20,
        };
        return update::Updater::create(std::move(settings), std::move(context), host);
    }

    std::filesystem::path data() const { return folder.path() / "data"; }

    // Publishes `version` (signed with the release key) and a feed listing it as `product` does.
    void release(std::uint64_t sequence, const std::string& version, ListedProduct product = {}) {
        const auto file = folder.path() / ("BrambleDock_" + version + ".AppImage");
        const auto content = "release " + version;
        std::ofstream(file, std::ios::binary) << content;
        const auto command = "minisign -S -s '" + publisher.feed_key().secret_key.string() + "' -m '" +
                             file.string() + "' -t 'version:" + version + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        auto database = store.open_database();
        ReleaseToPublish published;
        published.version = version;
        published.pub_date = "2024-05-01T10:00:00Z";
        published.file = file;
        published.signature_text = read_file(file.string() + ".minisig");
        auto done = publish_release(database, store.release_folder(), published, system_clock_seconds());
        ASSERT_TRUE(done.ok()) << done.error();

        product.key = "linux-x86_64";
        product.version = version;
        product.files = {{file.filename().string(), content, std::nullopt}};
        FeedContent feed;
        feed.sequence = sequence;
        feed.products = {product};
        const auto imported = publisher.import(feed);
        ASSERT_EQ(imported.code, 0) << imported.err;
        const auto stamped = publisher.timestamp();
        ASSERT_EQ(stamped.code, 0) << stamped.err;
    }

    // The version offered, "none", or the check's failure.
    std::string offered() const {
        const auto checked = updater().check({});
        if (!checked)
            return "failed: " + checked.error();
        return checked->has_value() ? (*checked)->version : "none";
    }

    TestStore store;
    TemporaryFolder folder;
    FeedPublisher publisher{store, folder.path()};
    std::shared_ptr<update::testing::FakeHost> host = std::make_shared<update::testing::FakeHost>();
};

TEST_F(FeedChoices, ASkippedReleaseComesBackOnlyAsANewerOne) {
    release(1, "0.2.0");
    const auto first = updater().check({});
    ASSERT_TRUE(first.ok() && first->has_value()) << (first ? "none" : first.error());
    EXPECT_FALSE((*first)->critical);
    ASSERT_TRUE(updater().skip(**first).ok());
    // The feed still agrees with the endpoint: the skipped release is no failure, just no offer.
    EXPECT_EQ(offered(), "none");
    EXPECT_EQ(offered(), "none");

    release(2, "0.3.0");
    EXPECT_EQ(offered(), "0.3.0");
}

TEST_F(FeedChoices, ACriticalReleaseCannotBeSkipped) {
    ListedProduct critical;
    critical.critical = true;
    release(1, "0.2.0", critical);
    const auto offer = updater().check({});
    ASSERT_TRUE(offer.ok() && offer->has_value()) << (offer ? "none" : offer.error());
    EXPECT_TRUE((*offer)->critical);
    EXPECT_EQ(update::update_metadata_json(**offer, 1)["critical"], true);

    const auto refused = updater().skip(**offer);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), update::critical_not_skipped_text);
    // Skipped before the feed marked it critical: offered all the same.
    std::ofstream(data() / "update-skipped.json") << R"({"version": "0.2.0"})";
    EXPECT_EQ(offered(), "0.2.0");
}

TEST_F(FeedChoices, APhasedReleaseWaitsForThisInstallationsDay) {
    // On the second day of a week: buckets below 2857 are offered.
    ListedProduct phased;
    phased.rollout = ListedRollout{system_clock_seconds() - day - 60, 7};
    release(1, "0.2.0", phased);
    const auto bucket_file = data() / "update-rollout.json";
    for (const auto& [bucket, expected] : {std::pair{0, "0.2.0"}, std::pair{2856, "0.2.0"},
                                           std::pair{2857, "none"}, std::pair{9999, "none"}}) {
        std::ofstream(bucket_file, std::ios::trunc) << "{\"bucket\": " << bucket << "}";
        EXPECT_EQ(offered(), expected) << "bucket " << bucket;
    }

    // A critical release is offered to every installation at once.
    ListedProduct urgent = phased;
    urgent.critical = true;
    release(2, "0.2.1", urgent);
    EXPECT_EQ(offered(), "0.2.1");

    // The installation's first phased offer draws its bucket and keeps it.
    std::filesystem::remove(bucket_file);
    release(3, "0.2.2", phased);
    const auto first = offered();
    ASSERT_TRUE(std::filesystem::exists(bucket_file));
    EXPECT_EQ(offered(), first);
}

TEST_F(FeedChoices, TheFreshnessIsWhatTheDataFolderRemembers) {
    const auto before = system_clock_seconds();
    ASSERT_TRUE(updater().feed_freshness());
    EXPECT_EQ(updater().feed_freshness()->verified_at, std::nullopt);
    EXPECT_EQ(updater().feed_freshness()->unverified_since, std::nullopt);

    // No feed published yet: the check fails, and since when it has is kept (and not moved on).
    EXPECT_NE(offered().find("failed: the signed update feed could not be had"), std::string::npos);
    const auto unchecked = updater().feed_freshness()->unverified_since;
    ASSERT_TRUE(unchecked);
    EXPECT_GE(*unchecked, before);
    EXPECT_EQ(updater().feed_freshness()->verified_at, std::nullopt);
    (void)offered();
    EXPECT_EQ(updater().feed_freshness()->unverified_since, unchecked);

    release(1, "0.2.0");
    EXPECT_EQ(offered(), "0.2.0");
    const auto fresh = *updater().feed_freshness();
    ASSERT_TRUE(fresh.verified_at);
    EXPECT_GE(*fresh.verified_at, *unchecked);
    EXPECT_EQ(fresh.unverified_since, std::nullopt);
}

} // namespace
} // namespace brambledock::store::testing
