// The download queue: the player's order, the slots, what is kept on disk, and the
// scheduler picking a queue left by a previous run up again in that order.
#include "games/downloads/download_queue.h"
#include "games/downloads/download_scheduler.h"
#include "test_support/http_server.h"
#include "test_support/scratch_dir.h"

#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace brambledock::games {
namespace {

using Json = nlohmann::json;

PackageOffer offer_for(std::int64_t id, std::string url = "https://store.example/p") {
    return {id, "1.0.0", 1000, 2000, "c2ln", std::move(url)};
}

std::vector<std::int64_t> order(const DownloadQueue& queue) {
    std::vector<std::int64_t> ids;
    for (const auto& item : queue.items()) {
        ids.push_back(item.offer.game_id);
    }
    return ids;
}

TEST(DownloadQueue, KeepsThePlayersOrder) {
    const struct {
        std::int64_t id;
        QueueMove move;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {3, QueueMove::Up, {1, 3, 2, 4}},    {1, QueueMove::Up, {1, 2, 3, 4}},   // the first stays first
        {2, QueueMove::Down, {1, 3, 2, 4}},  {4, QueueMove::Down, {1, 2, 3, 4}}, // the last stays last
        {3, QueueMove::First, {3, 1, 2, 4}}, {4, QueueMove::First, {4, 1, 2, 3}},
        {1, QueueMove::First, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        DownloadQueue queue;
        for (const std::int64_t id : {1, 2, 3, 4}) {
            queue.add(offer_for(id));
        }
        EXPECT_TRUE(queue.move(c.id, c.move));
        EXPECT_EQ(order(queue), c.expected) << c.id;
    }
    DownloadQueue queue;
    queue.add(offer_for(1));
    EXPECT_FALSE(queue.move(9, QueueMove::First));
}

TEST(DownloadQueue, SlotsGoToTheFirstWaitingItems) {
    DownloadQueue queue;
    for (const std::int64_t id : {1, 2, 3, 4}) {
        queue.add(offer_for(id));
    }
    EXPECT_EQ(queue.to_start(1), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(queue.to_start(3), (std::vector<std::int64_t>{1, 2, 3}));

    queue.find(1)->state = QueueState::Paused; // a paused one lets the next start
    queue.find(2)->state = QueueState::Running;
    EXPECT_EQ(queue.to_start(1), (std::vector<std::int64_t>{}));
    EXPECT_EQ(queue.to_start(2), (std::vector<std::int64_t>{3}));

    // Retrying a failed one (or resuming a paused one) puts it back where it stands.
    queue.find(3)->state = QueueState::Failed;
    queue.find(3)->reason = "network";
    queue.add(offer_for(3, "https://store.example/fresh"));
    EXPECT_EQ(order(queue), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(queue.find(3)->state, QueueState::Waiting);
    EXPECT_EQ(queue.find(3)->reason, "");
    EXPECT_EQ(queue.find(3)->offer.url, "https://store.example/fresh");
    // A running one keeps running when its offer is renewed.
    queue.add(offer_for(2));
    EXPECT_EQ(queue.find(2)->state, QueueState::Running);
}

TEST(DownloadQueue, AnUpdateComesBackFromDiskAsAnUpdateWithItsChainAndAnInstallReplacesIt) {
    DownloadQueue queue;
    queue.add(offer_for(5));
    UpdateOffer update{offer_for(6),
                       {{"1.0.0", "1.1.0", 300, "c2ln", "https://store.example/a"},
                        {"1.1.0", "1.2.0", 200, "c2ln", "https://store.example/b"}}};
    queue.add_update(update);
    const auto back = DownloadQueue::from_json(Json::parse(queue.to_json().dump()));
    ASSERT_EQ(order(back), (std::vector<std::int64_t>{5, 6}));
    EXPECT_FALSE(back.items()[0].update);
    EXPECT_TRUE(back.items()[1].update);
    EXPECT_EQ(back.items()[1].patches.size(), 2U);
    EXPECT_EQ(back.items()[1].patches[1].url, "https://store.example/b");
    EXPECT_EQ(back.items()[1].total(), 500U); // the chain, cheaper than the 1000-byte package
    EXPECT_EQ(back.items()[0].total(), 1000U);

    // The same game installed afresh is no update any more; its place is kept.
    queue.add(offer_for(6));
    EXPECT_FALSE(queue.find(6)->update);
    EXPECT_TRUE(queue.find(6)->patches.empty());
    EXPECT_EQ(order(queue), (std::vector<std::int64_t>{5, 6}));
}

TEST(DownloadQueue, WhatIsKeptOnDiskComesBackRunningOnesWaiting) {
    DownloadQueue queue;
    for (const std::int64_t id : {5, 6, 7}) {
        queue.add(offer_for(id));
    }
    queue.move(7, QueueMove::First);
    queue.find(5)->state = QueueState::Running;
    queue.find(5)->done = 400;
    queue.find(6)->state = QueueState::Failed;
    queue.find(6)->reason = "network";
    queue.find(6)->message = "Connexion au serveur perdue";

    auto json = Json::parse(queue.to_json().dump());
    const auto back = DownloadQueue::from_json(json);
    EXPECT_EQ(order(back), (std::vector<std::int64_t>{7, 5, 6}));
    EXPECT_EQ(back.items()[1].state, QueueState::Waiting);
    EXPECT_EQ(back.items()[1].done, 400u);
    EXPECT_EQ(back.items()[2].state, QueueState::Failed);
    EXPECT_EQ(back.items()[2].message, "Connexion au serveur perdue");
    EXPECT_EQ(back.items()[0].offer.signature, "c2ln");

    // A damaged entry, or a game listed twice, costs that entry only.
    json["items"][0]["offer"].erase("url");
    json["items"].push_back(json["items"][1]);
    json["items"].push_back({{"id", 8}, {"state", "sleeping"}, {"offer", json["items"][1]["offer"]}});
    EXPECT_EQ(order(DownloadQueue::from_json(json)), (std::vector<std::int64_t>{5, 6}));
    for (const auto& junk : {Json(nullptr), Json::array(), Json{{"items", 3}}}) {
        EXPECT_TRUE(DownloadQueue::from_json(junk).items().empty()) << junk;
    }
}

// Every package address answers 404 at once, and the server notes the order of the asks.
class RefusingStore {
public:
    RefusingStore() {
        m_server.routes().Get(R"(/p/(\d+))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  {
                                      const std::lock_guard lock(m_mutex);
                                      m_asked.push_back(std::stoll(request.matches[1].str()));
                                  }
                                  m_changed.notify_all();
                                  response.status = 404;
                              });
        m_server.start();
    }
    std::string url(std::int64_t id) const { return m_server.url("/p/" + std::to_string(id)); }
    std::vector<std::int64_t> wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_asked.size() >= count; });
        return m_asked;
    }

private:
    test_support::TestServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int64_t> m_asked;
};

bool all_failed(const DownloadScheduler& scheduler, std::size_t count) {
    for (int i = 0; i < 200; ++i) {
        const auto items = scheduler.snapshot()["items"];
        if (items.size() == count && std::all_of(items.begin(), items.end(), [](const auto& item) {
                return item["state"] == "failed";
            })) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(DownloadScheduler, PicksTheQueueUpInTheSavedOrderAndKeepsFailuresWithTheirReason) {
    test_support::ScratchDir scratch;
    RefusingStore store;
    LibrarySettings settings;
    settings.root = scratch / "games";
    settings.transfer.policy.max_bytes = 1 << 20;
    settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
    auto library = std::make_shared<GameLibrary>(settings, nullptr);

    // The queue as a previous run left it: reordered, one item cut short while running.
    DownloadQueue left;
    for (const std::int64_t id : {1, 2, 3}) {
        left.add(offer_for(id, store.url(id)));
    }
    left.move(3, QueueMove::First);
    left.move(1, QueueMove::Down);
    left.find(2)->state = QueueState::Running;
    const auto file = scratch / "downloads.json";
    test_support::write_file(file, left.to_json().dump());

    auto scheduler = std::make_shared<DownloadScheduler>(library, file, 1);
    scheduler->start();
    EXPECT_EQ(store.wait_for(3), (std::vector<std::int64_t>{3, 2, 1}));
    ASSERT_TRUE(all_failed(*scheduler, 3));
    const auto items = scheduler->snapshot()["items"];
    EXPECT_EQ(items[0]["id"], 3);
    EXPECT_EQ(items[0]["reason"], "network");
    EXPECT_EQ(items[0]["message"], "Le serveur a refusé le téléchargement (404)");

    // Kept as failed for the next run; a retry puts the game back to waiting and answers
    // the caller when it ends.
    const auto kept = DownloadQueue::from_json(Json::parse(std::ifstream(file)));
    EXPECT_EQ(kept.items()[2].state, QueueState::Failed);
    std::promise<Outcome> answered;
    scheduler->add(offer_for(1, store.url(1)), nullptr,
                   [&answered](const Outcome& outcome) { answered.set_value(outcome); });
    auto outcome = answered.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(outcome.get().status, OutcomeStatus::Failed);
    EXPECT_EQ(store.wait_for(4).back(), 1);

    // Cancelling takes a game out of the queue, on disk too.
    ASSERT_TRUE(scheduler->cancel(3));
    EXPECT_EQ(order(DownloadQueue::from_json(Json::parse(std::ifstream(file)))),
              (std::vector<std::int64_t>{2, 1}));
}

} // namespace
} // namespace brambledock::games
