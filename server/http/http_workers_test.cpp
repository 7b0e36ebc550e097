#include "server/http/http_workers.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace brambledock::store {
namespace {

TEST(WorkerPool, RefusesAtOnceWhenTheWaitingRoomIsFullAndRunsEverythingItTook) {
    WorkerPool pool(1, 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};

    auto blocking = [&, released] {
        started.set_value();
        released.wait();
        ++ran;
    };
    ASSERT_TRUE(pool.submit(blocking));
    started.get_future().wait(); // the one worker is busy from here on
    auto counted = [&] { ++ran; };
    EXPECT_TRUE(pool.submit(counted));
    auto second = counted;
    EXPECT_TRUE(pool.submit(second));
    auto third = counted;
    EXPECT_FALSE(pool.submit(third)); // two already wait

    const auto usage = pool.usage();
    EXPECT_EQ(usage.workers, 1);
    EXPECT_EQ(usage.busy, 1);
    EXPECT_EQ(usage.waiting, 2);
    EXPECT_EQ(usage.max_waiting, 2);
    EXPECT_EQ(usage.shed, 1U);

    release.set_value();
    pool.join();
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(pool.usage().waiting, 0);
    EXPECT_EQ(pool.usage().busy, 0);
}

TEST(WorkerPool, CountsTheCoresThisProcessMayUse) {
    const int cores = usable_cores();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, static_cast<int>(std::max(std::thread::hardware_concurrency(), 1U)));
}

} // namespace
} // namespace brambledock::store
