// Keeps the catalogue cache in step with writes made elsewhere: by the command line on the
// same SQLite file, or by other server instances on the same PostgreSQL database. On
// SQLite it reads the catalogue's version four times a second; on PostgreSQL it LISTENs for
// the notice each catalogue write sends, and reads the version whenever it (re)connects, so
// a notice missed while the connection was down cannot leave the cache stale. Runs on a
// thread and a connection of its own.
#pragma once

#include "server/catalog/catalog_cache.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brambledock::store {

inline constexpr const char* catalog_channel = "brambledock_catalog";

class CatalogWatcher {
public:
    using Log = std::function<void(const std::string&)>;

    CatalogWatcher(std::string location, CatalogCache& cache, Log log);
    ~CatalogWatcher();
    CatalogWatcher(const CatalogWatcher&) = delete;
    CatalogWatcher& operator=(const CatalogWatcher&) = delete;

private:
    void run();
    // Waits up to `time`; false once stopping.
    bool pause(std::chrono::milliseconds time);

    std::string m_location;
    CatalogCache& m_cache;
    Log m_log;
    std::mutex m_mutex;
    std::condition_variable m_stop_changed;
    bool m_stopping = false;
    std::thread m_worker; // last: started once the members above exist
};

} // namespace brambledock::store
