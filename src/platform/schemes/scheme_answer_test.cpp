#include "platform/schemes/scheme_answer.h"

#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace brambledock::platform {
namespace {

// The "main thread" of these tests: tasks wait here until the test runs them.
std::mutex g_tasks_mutex;
// Guarded by g_tasks_mutex, since a worker thread may queue an answer while the test thread owns
// the queue.
std::deque<std::function<void()>> g_tasks;

void queue_on_main(std::function<void()> task) {
    const std::lock_guard lock(g_tasks_mutex);
    g_tasks.push_back(std::move(task));
}

// Loops until the queue is empty rather than taking one batch, because a task can queue another.
// Dropping an answer task may release the last State, whose destructor queues the task that
// destroys the finisher.
void run_main_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(g_tasks_mutex);
            if (g_tasks.empty())
                return;
            task = std::move(g_tasks.front());
            g_tasks.pop_front();
        }
        // Runs with the mutex released: the task, or its destruction at the end of this pass, may
        // call queue_on_main(), which locks the same mutex.
        task();
    }
}

// Writes down what the platform was asked to do, and when it went away.
struct Record {
    std::vector<std::string> calls;
    bool destroyed = false;
};

class RecordingFinisher final : public SchemeFinisher {
public:
    explicit RecordingFinisher(Record& record) : m_record(record) {}
    ~RecordingFinisher() override { m_record.destroyed = true; }
    void finish(SchemeResponse response) override {
        m_record.calls.push_back("finish " + std::to_string(response.status) + " " + response.body);
    }
    void finish_with_error(const std::string& message) override {
        m_record.calls.push_back("error " + message);
    }
    void keep_open() override { m_record.calls.push_back("keep open"); }

private:
    // A reference, so the Record must outlive the finisher; the tests drain the queue before their
    // Record goes.
    Record& m_record;
};

SchemeResponder responder_for(Record& record) {
    return make_scheme_responder(std::make_unique<RecordingFinisher>(record), queue_on_main);
}

using Step = std::function<void(const SchemeResponder&)>;
const Step respond_ok = [](const SchemeResponder& r) { r.respond({200, {}, "ok"}); };
const Step respond_late = [](const SchemeResponder& r) { r.respond({404, {}, "late"}); };
const Step fail = [](const SchemeResponder& r) { r.fail("offline"); };
const Step hang = [](const SchemeResponder& r) { r.leave_unanswered(); };

TEST(SchemeAnswer, TheFirstAnswerOfAnyCopyWinsAndSilenceBecomesANetworkError) {
    struct Case {
        const char* what;
        std::vector<Step> steps; // each on its own copy of the responder
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"an answer", {respond_ok}, {"finish 200 ok"}},
        {"a second answer is ignored", {respond_ok, respond_late}, {"finish 200 ok"}},
        {"a failure after an answer is ignored", {respond_ok, fail}, {"finish 200 ok"}},
        {"an answer after a failure is ignored", {fail, respond_ok}, {"error offline"}},
        {"left open: no error when the copies go", {hang, respond_ok}, {"keep open"}},
        {"no answer at all", {}, {std::string("error ") + unanswered_request_error}},
    };
    for (const auto& c : cases) {
        Record record;
        {
            const auto responder = responder_for(record);
            for (const auto& step : c.steps) {
                // With the steps respond_ok and respond_late, the first copy claims the answer and
                // queues one task. The second finds it claimed and queues nothing, so the calls
                // are just "finish 200 ok".
                const SchemeResponder copy = responder;
                step(copy);
            }
        }
        run_main_tasks();
        EXPECT_EQ(record.calls, c.calls) << c.what;
        EXPECT_TRUE(record.destroyed) << c.what;
    }
}

TEST(SchemeAnswer, AnAnswerFromAWorkerReachesThePlatformOnlyOnTheMainThread) {
    Record record;
    auto responder = responder_for(record);
    std::thread worker([copy = responder] { copy.respond({201, {}, "made"}); });
    worker.join();
    // The queued answer now holds the last reference to the State, which is why the finisher still
    // exists below.
    responder = SchemeResponder(nullptr); // the handler's copy goes first
    EXPECT_TRUE(record.calls.empty()) << "the finisher was called outside the main thread";
    EXPECT_FALSE(record.destroyed);

    run_main_tasks();
    EXPECT_EQ(record.calls, std::vector<std::string>{"finish 201 made"});
    EXPECT_TRUE(record.destroyed);
}

TEST(SchemeAnswer, ACopyStillHeldElsewhereKeepsTheRequestWaiting) {
    Record record;
    std::optional<SchemeResponder> kept_by_worker;
    {
        const auto responder = responder_for(record);
        kept_by_worker = responder;
    }
    run_main_tasks();
    EXPECT_TRUE(record.calls.empty()) << "dropping one copy must not end the request";

    kept_by_worker->fail("timed out");
    // The claim made by fail() outlasts this copy, so the State's destructor adds no second error.
    kept_by_worker.reset();
    run_main_tasks();
    EXPECT_EQ(record.calls, std::vector<std::string>{"error timed out"});
}

TEST(SchemeAnswer, AnEmptyResponderIgnoresAnswers) {
    const SchemeResponder empty(nullptr);
    empty.respond({});
    empty.fail("nobody listens");
    empty.leave_unanswered();
    // Holds because the tests before this one drained the queue and a responder without a State
    // returns before queueing.
    EXPECT_TRUE(g_tasks.empty());
}

} // namespace
} // namespace brambledock::platform
