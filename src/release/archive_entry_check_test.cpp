// The judgement of a package's entries, one archive per row: the entries in order, and the
// first refused (or none).
#include "release/archive_entry_check.h"

#include <gtest/gtest.h>
#include <optional>

// The rows leave the members they do not need at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brambledock::release {
namespace {

// The checker keeps its own type constants in an unnamed namespace, so the rows need these. The
// last has no counterpart there and ends as NotFileOrFolder.
constexpr unsigned file = 0100000;
constexpr unsigned folder = 0040000;
constexpr unsigned symlink = 0120000;
constexpr unsigned fifo = 0010000;

// A name alone makes a regular file. A symbolic link gives its target third; a hard link puts
// nullptr there and its target fourth.
struct Entry {
    const char* name;
    unsigned type = file;
    const char* symlink = nullptr;
    const char* hardlink = nullptr;
};

// The index and reason of the first entry refused, or nothing when all are admitted.
std::optional<std::pair<std::size_t, EntryRefusal>> first_refused(const std::vector<Entry>& entries) {
    // Starts empty for each call, so no row sees the entries of another.
    EarlierEntries earlier;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        ArchiveEntryFacts facts{entry.name, entry.type};
        // A null pointer leaves the optional unset: a string_view cannot be built from one, and a
        // hardlink that is set, whatever its text, makes the checker treat the entry as a hard
        // link.
        if (entry.symlink) {
            facts.symlink = entry.symlink;
        }
        if (entry.hardlink) {
            facts.hardlink = entry.hardlink;
        }
        // Stops at the first refusal, so the entries after it in a row are never judged. The
        // admitted ones are in `earlier` by then, which is what lets later links run through them.
        if (auto admitted = admit_archive_entry(facts, earlier); !admitted) {
            return std::pair{i, admitted.error().why};
        }
    }
    return std::nullopt;
}

// Rows that climb turn on where the walk stands at each "..". In the chain out, a/b/c/d climbs
// three folders and leads to the game's folder, which is allowed; "e" then goes through it and its
// next ".." has nothing left to climb, hence index 1. In the climb out of a name not yet made,
// a/b/x is unknown when "e" is judged, so the very first ".." is refused, at index 0, before a/b/x
// can appear as a link.
TEST(ArchiveEntryCheck, LinksAreFollowedWithinTheFolderThroughTheLinksBeforeThem) {
    using R = EntryRefusal;
    const struct {
        const char* what;
        std::vector<Entry> entries;
        // The index counts from 0 within the row's entries; nullopt means that the whole archive
        // is admitted.
        std::optional<std::pair<std::size_t, EntryRefusal>> refused;
    } cases[] = {
        {"a library's chain of links",
         {{"lib/libfoo.so.1.2"},
          {"lib/libfoo.so.1", symlink, "libfoo.so.1.2"},
          {"lib/libfoo.so", symlink, "libfoo.so.1"}},
         std::nullopt},
        {"a link up and down again",
         {{"bin/game", symlink, "../lib/game.bin"}, {"lib/game.bin"}},
         std::nullopt},
        {"a link to the folder itself", {{"data/root", symlink, ".."}}, std::nullopt},
        {"a link to a link to a folder, climbing from there",
         {{"a/b/c/file"}, {"deep", symlink, "a/b/c"}, {"up", symlink, "deep/../.."}},
         std::nullopt},
        {"a chain of links out",
         {{"a/b/c/d", symlink, "../../.."}, {"e", symlink, "a/b/c/d/../../.."}},
         std::pair{std::size_t{1}, R::LinkOut}},
        {"a link to a link, then above",
         {{"x/y/file"}, {"x/y/up", symlink, "../.."}, {"z", symlink, "x/y/up/.."}},
         std::pair{std::size_t{2}, R::LinkOut}},
        {"a climb out of a name not yet made",
         {{"e", symlink, "a/b/x/../../.."}, {"a/b/x", symlink, ".."}},
         std::pair{std::size_t{0}, R::LinkOut}},
        {"a link to a folder outside",
         {{"data/out", symlink, "../../outside"}},
         std::pair{std::size_t{0}, R::LinkOut}},
        {"an absolute link", {{"data/out", symlink, "/etc"}}, std::pair{std::size_t{0}, R::LinkOut}},
        {"a link with a backslash", {{"out", symlink, "..\\.."}}, std::pair{std::size_t{0}, R::LinkOut}},
        {"an entry through a link",
         {{"lib", symlink, "bin"}, {"lib/x"}},
         std::pair{std::size_t{1}, R::InsideALink}},
        {"an entry inside a file", {{"bin"}, {"bin/game"}}, std::pair{std::size_t{1}, R::Clash}},
        {"a name given twice", {{"bin/game"}, {"./bin/game"}}, std::pair{std::size_t{1}, R::Clash}},
        {"a folder given twice", {{"bin/", folder}, {"bin", folder}, {"bin/game"}}, std::nullopt},
        {"a link where a folder was",
         {{"bin/game"}, {"bin", symlink, "data"}},
         std::pair{std::size_t{1}, R::Clash}},
        {"a FIFO", {{"pipe", fifo}}, std::pair{std::size_t{0}, R::NotFileOrFolder}},
        {"a .. name", {{"../x"}}, std::pair{std::size_t{0}, R::BadName}},
        {"hard links to earlier files",
         {{"lib/a.so"}, {"lib/b.so", file, nullptr, "lib/a.so"}, {"lib/c.so", 0, nullptr, "./lib/b.so"}},
         std::nullopt},
        {"a hard link to a later file",
         {{"b", file, nullptr, "a"}, {"a"}},
         std::pair{std::size_t{0}, R::HardLinkNotEarlier}},
        {"an absolute hard link",
         {{"a"}, {"b", file, nullptr, "/etc/passwd"}},
         std::pair{std::size_t{1}, R::HardLinkNotEarlier}},
        {"a hard link with ..",
         {{"a"}, {"d/b", file, nullptr, "d/../../a"}},
         std::pair{std::size_t{1}, R::HardLinkNotEarlier}},
        {"a hard link to a folder",
         {{"d", folder}, {"b", file, nullptr, "d"}},
         std::pair{std::size_t{1}, R::HardLinkNotEarlier}},
        {"a hard link to a symbolic link",
         {{"a"}, {"l", symlink, "a"}, {"b", file, nullptr, "l"}},
         std::pair{std::size_t{2}, R::HardLinkNotEarlier}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. EXPECT_EQ does not end the test, so the rows after a
        // failing one still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first_refused(c.entries), c.refused);
    }
}

// Three entries make the chain: b shares a, and c names b but must come out sharing a, so whoever
// unpacks c needs no second lookup.
TEST(ArchiveEntryCheck, AHardLinkSharesTheFileItsLinkShares) {
    EarlierEntries earlier;
    ASSERT_TRUE(admit_archive_entry({"a", file}, earlier).ok());
    ASSERT_TRUE(admit_archive_entry({"b", file, std::nullopt, "a"}, earlier).ok());
    const auto third = admit_archive_entry({"c", file, std::nullopt, "b"}, earlier);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->hardlink, "a");
    // From "data" the first ".." reaches the game's folder and the second has nowhere to go. The
    // detail joins the reason, the entry's name and the cause in brackets; check_archive_entry is
    // enough here, as nothing needs remembering.
    const auto refused = check_archive_entry({"data/x", symlink, "../../x"}, earlier);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail,
              "a link out of the game's folder: data/x (it climbs above the game's folder)");
}

} // namespace
} // namespace brambledock::release
