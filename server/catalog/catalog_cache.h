// The catalogue's answer, built once per catalogue version and kept as bytes: as sent, gzip
// and Brotli, with a strong ETag. A write by this server drops it at once (invalidate);
// writes by others (another instance, the command line) reach it through the database's
// version (saw_version, from catalog_watcher.h).
#pragma once

#include "server/http/files/content_coding.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace brambledock::store {

struct CatalogAnswer {
    std::int64_t version = 0;     // the database's catalogue version, read before the records
    std::uint64_t generation = 0; // the cache's, when the build began
    std::string etag;             // strong, quoted; the same for every coding of these bytes
    std::shared_ptr<const std::string> identity;
    std::shared_ptr<const std::string> gzip;
    std::shared_ptr<const std::string> brotli;

    [[nodiscard]] const std::shared_ptr<const std::string>& bytes(Coding coding) const;
    // Whether an If-None-Match value names these bytes ("*" does too). Weak comparison, as
    // the header asks: W/"x" matches "x".
    [[nodiscard]] bool matches(std::string_view if_none_match) const;
};

// The answer for these catalogue bytes: every coding made now.
CatalogAnswer make_catalog_answer(std::string json, std::int64_t version);

class CatalogCache {
public:
    // Reads the catalogue: its version first, then the JSON array of its records.
    using Loader = std::function<std::pair<std::int64_t, std::string>()>;

    explicit CatalogCache(Loader load);

    // The answer for the catalogue as it is now, built when missing or out of date (one
    // build at a time; other readers wait for it rather than building their own).
    std::shared_ptr<const CatalogAnswer> current();
    // Whether current() would answer now from what is kept, without building (so without
    // the database); a write may still come between the two.
    [[nodiscard]] bool is_current() const;
    // This server changed the catalogue.
    void invalidate();
    // The database's catalogue is at `version`: drops an answer of an older version.
    void saw_version(std::int64_t version);

    [[nodiscard]] std::uint64_t hits() const;
    [[nodiscard]] std::uint64_t builds() const { return m_builds.load(std::memory_order_relaxed); }

private:
    Loader m_load;
    std::uint64_t m_identity; // tells this cache's answers apart in the threads' own copies
    std::mutex m_mutex;       // guards m_answer and the changes of m_generation
    std::shared_ptr<const CatalogAnswer> m_answer;
    // Read without the mutex by current(): a thread's own copy of the answer stays good
    // while the generation it was built in is still the cache's.
    std::atomic<std::uint64_t> m_generation{1};
    std::atomic<std::uint64_t> m_kept_generation{0}; // of m_answer; read without the mutex
    std::mutex m_building;
    // Answers from what is kept, counted apart by each thread (on a line of its own) so that
    // the loops answering the catalogue never bounce one counter between their cores.
    struct alignas(64) HitCount {
        std::atomic<std::uint64_t> count{0};
    };
    static constexpr std::size_t hit_counts = 16;
    std::array<HitCount, hit_counts> m_hits;
    void count_hit();
    std::atomic<std::uint64_t> m_builds{0};
};

} // namespace brambledock::store
