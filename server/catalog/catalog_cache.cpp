#include "server/catalog/catalog_cache.h"

#include "server/core/store_error.h"
#include "server/http/http_text.h"

#include <sodium.h>

namespace brambledock::store {

namespace {

// 128 bits of BLAKE2b over the bytes: the same catalogue gives the same tag on every
// instance, so a client's copy stays good across a load balancer.
std::string strong_etag(std::string_view bytes) {
    unsigned char digest[16];
    if (crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size(), nullptr, 0) != 0) {
        throw StoreError::internal("cannot hash the catalogue");
    }
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return "\"" + std::string(hex) + "\"";
}

} // namespace

const std::shared_ptr<const std::string>& CatalogAnswer::bytes(Coding coding) const {
    switch (coding) {
    case Coding::Gzip:
        return gzip;
    case Coding::Brotli:
        return brotli;
    case Coding::Identity:
        break;
    }
    return identity;
}

bool CatalogAnswer::matches(std::string_view if_none_match) const {
    while (!if_none_match.empty()) {
        const auto comma = if_none_match.find(',');
        auto tag = trim_blanks(if_none_match.substr(0, comma));
        if_none_match =
            comma == std::string_view::npos ? std::string_view() : if_none_match.substr(comma + 1);
        if (tag == "*") {
            return true;
        }
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (tag == etag) {
            return true;
        }
    }
    return false;
}

CatalogAnswer make_catalog_answer(std::string json, std::int64_t version) {
    CatalogAnswer answer;
    answer.version = version;
    answer.etag = strong_etag(json);
    answer.gzip = std::make_shared<const std::string>(gzip_compressed(json));
    answer.brotli = std::make_shared<const std::string>(brotli_compressed(json));
    answer.identity = std::make_shared<const std::string>(std::move(json));
    return answer;
}

CatalogCache::CatalogCache(Loader load) : m_load(std::move(load)) {
    static std::atomic<std::uint64_t> caches{0};
    m_identity = caches.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CatalogCache::count_hit() {
    static std::atomic<std::size_t> threads{0};
    thread_local const std::size_t slot = threads.fetch_add(1, std::memory_order_relaxed) % hit_counts;
    m_hits[slot].count.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CatalogCache::hits() const {
    std::uint64_t total = 0;
    for (const auto& hits : m_hits) {
        total += hits.count.load(std::memory_order_relaxed);
    }
    return total;
}

bool CatalogCache::is_current() const {
    return m_kept_generation.load(std::memory_order_acquire) == m_generation.load(std::memory_order_acquire);
}

std::shared_ptr<const CatalogAnswer> CatalogCache::current() {
    // Every request thread keeps its own copy, so that the catalogue's readers share no
    // lock: only a change of the generation sends them to the mutex.
    struct ThreadCopy {
        std::uint64_t cache = 0;
        std::shared_ptr<const CatalogAnswer> answer;
    };
    thread_local ThreadCopy copy;
    if (copy.cache == m_identity && copy.answer &&
        copy.answer->generation == m_generation.load(std::memory_order_acquire)) {
        count_hit();
        return copy.answer;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_answer && m_answer->generation == m_generation.load()) {
            count_hit();
            copy = {m_identity, m_answer};
            return m_answer;
        }
    }
    const std::lock_guard building(m_building);
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_answer && m_answer->generation == m_generation.load()) {
            copy = {m_identity, m_answer};
            return m_answer; // built while this reader waited
        }
        generation = m_generation.load();
    }
    auto [version, json] = m_load();
    auto built = std::make_shared<CatalogAnswer>(make_catalog_answer(std::move(json), version));
    built->generation = generation;
    m_builds.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(m_mutex);
    // A write during the build left the generation behind it: this answer serves the
    // request that asked, and the next one builds again.
    m_answer = built;
    m_kept_generation.store(generation, std::memory_order_release);
    return built;
}

void CatalogCache::invalidate() {
    const std::lock_guard lock(m_mutex);
    ++m_generation;
}

void CatalogCache::saw_version(std::int64_t version) {
    const std::lock_guard lock(m_mutex);
    // Also while an answer is being built: it may have read the records before this write.
    // An older version is old news (notices of a burst of writes arrive after the answer
    // that holds them all); the version only goes back when a copy is restored, with every
    // server stopped.
    if (!m_answer || m_answer->version < version) {
        ++m_generation;
    }
}

} // namespace brambledock::store
