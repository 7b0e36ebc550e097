/*
 * Runs a worker thread that keeps telling the cache which catalogue version the database holds.
 * For SQLite each round reads the version; for PostgreSQL it is read once per connection and then
 * taken from the payloads of notices. A StoreError drops the connection, and a later round opens a
 * new one. The destructor sets the stop flag, wakes the pause between rounds and joins the thread.
 */
#include "server/catalog/catalog_watcher.h"

#include "server/catalog/catalog_store.h"
#include "server/storage/database.h"
#include "server/storage/database_postgresql.h"

#include <charconv>
#include <memory>

namespace brambledock::store {

namespace {

constexpr std::chrono::milliseconds sqlite_interval{250};
// How often the listening connection is read; a notice waits at most this long.
constexpr std::chrono::milliseconds notice_interval{100};
constexpr std::chrono::milliseconds retry_interval{250};

// The whole payload must be a decimal number: "42" gives 42, while "42x", an empty text or a value
// too large for 64 bits gives nothing, and run() skips that notice.
std::optional<std::int64_t> version_in(const std::string& payload) {
    std::int64_t version = 0;
    const auto [end, error] = std::from_chars(payload.data(), payload.data() + payload.size(), version);
    if (error != std::errc() || end != payload.data() + payload.size()) {
        return std::nullopt;
    }
    return version;
}

} // namespace

CatalogWatcher::CatalogWatcher(std::string location, CatalogCache& cache, Log log)
    : m_location(std::move(location)), m_cache(cache), m_log(std::move(log)), m_worker([this] { run(); }) {
}

CatalogWatcher::~CatalogWatcher() {
    {
        // Without the lock the flag could change between the worker's check and its wait, and the
        // wake-up would be lost.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop_changed.notify_one();
    m_worker.join();
}

bool CatalogWatcher::pause(std::chrono::milliseconds time) {
    std::unique_lock lock(m_mutex);
    // wait_for returns the flag itself, so a stop requested before this call ends the wait at
    // once.
    return !m_stop_changed.wait_for(lock, time, [&] { return m_stopping; });
}

void CatalogWatcher::run() {
    const bool shared = is_postgresql_uri(m_location);
    std::unique_ptr<Database> database;
    std::unique_ptr<NoticeListener> listener;
    bool failing = false;
    auto interval = shared ? notice_interval : sqlite_interval;
    do {
        try {
            if (!shared) {
                if (!database) {
                    database = std::make_unique<Database>(Database::open(m_location, Database::Create::No));
                }
                m_cache.saw_version(catalog_version(database->connection()));
            } else {
                if (!listener || !listener->usable()) {
                    listener.reset();
                    listener = listen_postgresql(m_location, catalog_channel);
                    // Listening before reading: a write after this read sends a notice we get.
                    m_cache.saw_version(catalog_version(listener->connection()));
                }
                for (const auto& payload : listener->take_notices()) {
                    if (const auto version = version_in(payload)) {
                        m_cache.saw_version(*version);
                    }
                }
                // Reading notices can reveal a lost connection. Throwing sends this case through
                // the same logging and retry as a failed query.
                if (!listener->usable()) {
                    throw StoreError::internal("the listening connection was lost");
                }
            }
            if (failing) {
                m_log("catalogue watch: the database answers again");
                failing = false;
            }
            interval = shared ? notice_interval : sqlite_interval;
        } catch (const StoreError& error) {
            database.reset();
            listener.reset();
            // An outage is logged once, however many retries it takes.
            if (!failing) {
                m_log(std::string("catalogue watch: ") + error.what() + "; trying again");
                failing = true;
            }
            interval = retry_interval;
        }
    } while (pause(interval));
}

} // namespace brambledock::store
