// Whether the server can do its work: its database answers, within a deadline, with the
// schema this program expects. It runs the check on a connection and a thread of its own,
// so a database that hangs holds neither a request thread nor a pooled connection, and at
// most one check is under way however often load balancers ask. A check's database work is
// bounded by the deadline too, and callers who come while a check overruns it get the
// verdict at once, so an answer never takes longer than the deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace brambledock::store {

struct Readiness {
    bool ready = false;
    std::string reason; // for the operator when not ready; names no secret
};

class ReadinessProbe {
public:
    ReadinessProbe(std::string location, std::chrono::milliseconds deadline);
    ~ReadinessProbe();
    ReadinessProbe(const ReadinessProbe&) = delete;
    ReadinessProbe& operator=(const ReadinessProbe&) = delete;

    // The verdict of the check under way (a new one if none is), or "did not answer" once
    // that check has run for longer than the deadline.
    Readiness check();

private:
    void run();

    std::string m_location;
    std::chrono::milliseconds m_deadline;
    std::chrono::steady_clock::time_point m_asked_at; // when the latest check was asked for
    std::mutex m_mutex;
    std::condition_variable m_asked_changed;
    std::condition_variable m_answered_changed;
    std::uint64_t m_asked = 0;
    std::uint64_t m_answered = 0;
    Readiness m_last;
    bool m_stopping = false;
    std::thread m_worker; // last: started once the members above exist
};

} // namespace brambledock::store
