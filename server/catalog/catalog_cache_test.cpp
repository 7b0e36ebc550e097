#include "server/catalog/catalog_cache.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

// A loader over a catalogue kept in the test: its version and its text.
struct FakeCatalogue {
    std::int64_t version = 1;
    std::string json = "[]";
    int loads = 0;
    std::function<void()> during_load = [] {};

    CatalogCache::Loader loader() {
        return [this] {
            ++loads;
            const auto read_version = version;
            during_load();
            return std::pair{read_version, json};
        };
    }
};

// What decides whether a catalogue read may skip the workers: true only while current()
// would answer without loading.
TEST(CatalogCache, SaysWhetherItsAnswerIsCurrentWithoutBuilding) {
    FakeCatalogue catalogue;
    CatalogCache cache(catalogue.loader());
    EXPECT_FALSE(cache.is_current()); // nothing built yet
    (void)cache.current();
    EXPECT_TRUE(cache.is_current());
    cache.invalidate();
    EXPECT_FALSE(cache.is_current());
    (void)cache.current();
    cache.saw_version(5);
    EXPECT_FALSE(cache.is_current());
    // A write during the build: that answer serves its request but is not current.
    catalogue.during_load = [&] { cache.invalidate(); };
    (void)cache.current();
    EXPECT_FALSE(cache.is_current());
    EXPECT_EQ(catalogue.loads, 3);
}

TEST(CatalogCache, BuildsOncePerVersion) {
    FakeCatalogue catalogue;
    CatalogCache cache(catalogue.loader());
    const auto first = cache.current();
    EXPECT_EQ(*first->identity, "[]");
    EXPECT_EQ(cache.current(), first);
    cache.saw_version(1); // the version it was built from: kept
    EXPECT_EQ(cache.current(), first);
    EXPECT_EQ(catalogue.loads, 1);
    EXPECT_EQ(cache.hits(), 2u);

    // Another instance wrote: the version moved.
    catalogue.version = 3;
    catalogue.json = R"([{"id":1}])";
    cache.saw_version(3);
    const auto second = cache.current();
    EXPECT_EQ(*second->identity, catalogue.json);
    EXPECT_NE(second->etag, first->etag);
    EXPECT_EQ(catalogue.loads, 2);
    cache.saw_version(2); // the late notice of a write the answer already holds
    EXPECT_EQ(cache.current(), second);
    EXPECT_EQ(catalogue.loads, 2);

    // This server wrote: dropped at once, whatever the version says.
    catalogue.json = R"([{"id":1},{"id":2}])";
    cache.invalidate();
    EXPECT_EQ(*cache.current()->identity, catalogue.json);
    EXPECT_EQ(catalogue.loads, 3);
}

// A write lands after the build read the version but while it reads the records: the
// notice of it must not be lost with the answer that may predate it.
TEST(CatalogCache, ANoticeDuringABuildIsNotLost) {
    FakeCatalogue catalogue;
    CatalogCache cache(catalogue.loader());
    bool written = false;
    catalogue.during_load = [&] {
        if (!written) {
            written = true;
            catalogue.version = 2;
            cache.saw_version(2);
        }
    };
    (void)cache.current(); // built from version 1's records
    catalogue.json = R"([{"id":9}])";
    EXPECT_EQ(*cache.current()->identity, catalogue.json);
    EXPECT_EQ(cache.current()->version, 2);
}

TEST(CatalogCache, TheEtagIsStrongAndMatchesLikeIfNoneMatch) {
    const auto answer = make_catalog_answer(R"([{"id":1}])", 1);
    ASSERT_TRUE(answer.etag.starts_with('"') && answer.etag.ends_with('"'));
    EXPECT_EQ(make_catalog_answer(R"([{"id":1}])", 7).etag, answer.etag); // the bytes decide
    struct Case {
        std::string if_none_match;
        bool matches;
    };
    const Case cases[] = {
        {answer.etag, true},
        {"W/" + answer.etag, true},
        {"\"other\", " + answer.etag, true},
        {"*", true},
        {"", false},
        {"\"other\"", false},
        {answer.etag.substr(1, answer.etag.size() - 2), false}, // unquoted
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(answer.matches(header), expected) << header;
    }
}

} // namespace
} // namespace brambledock::store
