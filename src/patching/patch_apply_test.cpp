/*
 * Builds real patches in memory and applies them to a small installed game in a temporary folder.
 * A test starts from the parts of a good patch, may change the parts or the joined bytes, and has
 * the fixture write the result to disk, open it and apply it. Outcomes are judged by the returned
 * failure and by what the game and staging folders then hold. The record describes the game as set
 * up, so a test simulates damage by changing files on disk afterwards.
 */
#include "common/utf8_path.h"
#include "patching/patch_apply.h"
#include "release/content_digest.h"
#include "release/patch_format.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <zstd.h>

namespace brambledock::patching {
namespace {

namespace fs = std::filesystem;
using release::PatchSource;

// The span only points into `text`, so the string must outlive every use of it.
std::span<const std::byte> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}
std::string digest_of(const std::string& text) {
    return release::content_digest_hex(bytes_of(text));
}

// A zstd frame of `data`, against `prefix` when there is one, as make-patch writes them.
std::string frame(const std::string& data, const std::string& prefix = {}) {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    // The checksum goes at the frame's end and lets the decoder notice data that decodes to the
    // wrong bytes.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    if (!prefix.empty()) {
        // The prefix is referenced, not copied, and serves only the next compression, so it must
        // stay alive until ZSTD_compress2 returns. The decoder needs the same bytes again, which
        // is why the installed file acts as the prefix.
        ZSTD_CCtx_refPrefix(context.get(), prefix.data(), prefix.size());
    }
    // Room for the worst case, so that incompressible data cannot fail for lack of space; the
    // string is cut to the real size below.
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const auto size = ZSTD_compress2(context.get(), out.data(), out.size(), data.data(), data.size());
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string read_text(const fs::path& path) {
    // Binary mode keeps line ends as they are on Windows too, so contents agree with the sizes and
    // digests computed from the strings.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the caller hashes it or opens it as a patch.
    std::ofstream(path, std::ios::binary) << text;
}

// Windows keeps no mode bits, and its game packages have no links: there the versions hold
// neither, and what they would show is not looked for.
#ifdef _WIN32
constexpr bool executable_mark = false;
// The good patch leaves its link out by this flag and the expected tree does the same, so both
// sides of the comparison stay in step.
constexpr bool with_links = false;
#else
constexpr bool executable_mark = true;
constexpr bool with_links = true;
#endif

bool is_executable(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Every entry under `folder`: files by contents, links by target, executables marked.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    // A missing folder reads as an empty tree instead of throwing.
    if (!fs::exists(folder)) {
        return tree;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto name = generic_utf8(entry.path().lexically_relative(folder));
        // Links are tested first because is_regular_file follows them: bin/start would otherwise
        // be listed with the contents of bin/game. Folders get no entry, so an empty folder does
        // not show in a comparison.
        if (entry.is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            tree[name] =
                (executable_mark && is_executable(entry.path()) ? "x " : "") + read_text(entry.path());
        }
    }
    return tree;
}

// The installed version 1: a program, a large data file, a text renamed in version 2, one
// removed in version 2, and a save only the installed folder has.
const std::string program_1 = "#!/bin/sh\necho version 1\n";
const std::string readme = "Read me: the same in both versions.\n";
const std::string credits = "Credits, renamed to docs/credits.txt in version 2.\n";
const std::string dropped = "A file version 2 no longer has.\n";
// The fixed seed makes every call return the same 200,000 letters. The installed file, its size,
// its digest and the delta's prefix come from separate calls and have to agree.
std::string data_1() {
    std::string data;
    std::mt19937 random(7);
    for (int i = 0; i < 200'000; ++i) {
        data += static_cast<char>('a' + random() % 26);
    }
    return data;
}
// The edits run in order, so later offsets count from the already edited text. The first and last
// replacements keep the length and the insertion adds 34 bytes: the result has 200,034 bytes, and
// what was at 60,000 is now at 60,034.
std::string data_2() {
    auto data = data_1();
    data.replace(1000, 5, "EDIT!");
    data.insert(50'000, "inserted bytes that shift the rest");
    data.replace(150'000, 4000, std::string(4000, '#'));
    return data;
}
const std::string fresh = "A file new in version 2.\n";
const std::string save = "slot 1: level 4\n";

// A manifest entry with the bytes its payload adds to the patch; an installed file has an empty
// payload.
struct Entry {
    release::PatchFile file;
    std::string payload;
};

// Size and digest describe the new version's contents. The `from` fields stay unset: the caller
// fills in `from` for installed files and deltas, and for deltas also the size and digest of the
// file they start from.
release::PatchFile file_of(std::string path, const std::string& contents, PatchSource source,
                           bool executable = false) {
    release::PatchFile file;
    file.path = std::move(path);
    file.size = contents.size();
    file.digest = digest_of(contents);
    file.source = source;
    file.executable = executable;
    return file;
}

// The patch from version 1 to version 2, as parts a test may change before they are joined.
struct PatchParts {
    // The order matters: tests change entries by index (1 is the renamed text, 2 the program, 3
    // the large data file, 4 the new file), and payloads are joined in this order.
    std::vector<Entry> entries;
    std::vector<release::PatchLink> links;
    std::vector<std::string> removed;

    static PatchParts good() {
        PatchParts parts;
        auto same = file_of("readme.txt", readme, PatchSource::Installed);
        same.from = "readme.txt";
        auto renamed = file_of("docs/credits.txt", credits, PatchSource::Installed);
        // The file is taken from its old name and staged under its new one, so a rename needs no
        // payload.
        renamed.from = "credits.txt";
        auto program = file_of("bin/game", "#!/bin/sh\necho version 2\n", PatchSource::Delta, true);
        program.from = "bin/game";
        program.from_size = program_1.size();
        program.from_digest = digest_of(program_1);
        auto data = file_of("data/level.bin", data_2(), PatchSource::Delta);
        data.from = "data/level.bin";
        data.from_size = data_1().size();
        data.from_digest = digest_of(data_1());
        parts.entries = {{same, ""},
                         {renamed, ""},
                         {program, frame("#!/bin/sh\necho version 2\n", program_1)},
                         {data, frame(data_2(), data_1())},
                         {file_of("data/fresh.txt", fresh, PatchSource::Whole), frame(fresh)}};
        if (with_links) {
            // The target is read from the link's own folder, so this leads to bin/game.
            parts.links = {{"bin/start", "game"}};
        }
        parts.removed = {"dropped.txt", "credits.txt"};
        return parts;
    }

    std::string join() const {
        release::PatchManifest manifest;
        std::string payloads;
        // Entries are copied so that filling in payload sizes leaves the parts unchanged and they
        // can be joined again.
        for (auto entry : entries) {
            // Only a size still at zero is filled in, so a size set beforehand reaches the
            // manifest as it is.
            if (entry.file.source != PatchSource::Installed && entry.file.payload_size == 0) {
                entry.file.payload_size = entry.payload.size();
            }
            payloads += entry.payload;
            manifest.files.push_back(entry.file);
        }
        manifest.links = links;
        manifest.removed = removed;
        const auto text = release::encode_patch_manifest(manifest);
        // Both lengths are taken from the finished text and payloads. Bytes added or dropped after
        // joining therefore contradict the header.
        const auto header = release::encode_patch_header({text.size(), payloads.size()});
        return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + text + payloads;
    }
};

// Each test gets its own installed game and a matching record, both made anew in SetUp and removed
// in TearDown.
class PatchApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes running at the same time out of each other's
        // folders.
        m_root = fs::temp_directory_path() / ("brambledock-patch-" + std::to_string(std::random_device{}()));
        fs::create_directories(game());
        write_text(game() / "bin/game", program_1);
        // This mode shows only in the listing of the installed tree; the staged program gets its
        // mode from the patch's executable flag.
        fs::permissions(game() / "bin/game", fs::perms::owner_all);
        write_text(game() / "readme.txt", readme);
        write_text(game() / "credits.txt", credits);
        write_text(game() / "dropped.txt", dropped);
        write_text(game() / "data/level.bin", data_1());
        // The save is left out of the record below, which makes it a file neither version knows
        // and so one to carry over.
        write_text(game() / "saves/slot1", save);
        for (const auto& [path, contents] :
             std::map<std::string, std::string>{{"bin/game", program_1},
                                                {"readme.txt", readme},
                                                {"credits.txt", credits},
                                                {"dropped.txt", dropped},
                                                {"data/level.bin", data_1()}}) {
            m_record.files.push_back({path, contents.size(), digest_of(contents)});
        }
        m_record.version = "1.0.0";
        // The record file now lies in the game folder, but apply_patch does not carry it over, so
        // the expected trees of the new version have no entry for it.
        ASSERT_TRUE(games::write_record(game(), m_record).ok());
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path game() const { return m_root / "7"; }
    // A sibling of the game folder, on the same file system, as hard links and the exchange of the
    // two folders need.
    fs::path staging() const { return m_root / "7.staging"; }

    PatchResult<StagedVersion> apply(const std::string& patch_bytes) {
        const auto path = m_root / "update.patch";
        // The patch lies beside the game folder, not in it, where it would be carried over and
        // show up in the trees.
        write_text(path, patch_bytes);
        auto patch = PatchFile::open(path);
        // A refusal on opening is returned in the same form as one from apply_patch, so the cases
        // need not know which step refused.
        if (!patch) {
            return Error(patch.error());
        }
        return apply_patch(game(), m_record, *patch, staging());
    }

    fs::path m_root;
    games::InstalledRecord m_record;
};

TEST_F(PatchApplyTest, StagesTheNewVersionWithTheSavesAndSwitchesItIn) {
    const auto before = tree_of(game());
    const auto staged = apply(PatchParts::good().join());
    ASSERT_TRUE(staged.ok()) << staged.error().text;
    EXPECT_EQ(tree_of(game()), before) << "the installed version is untouched until the switch";
    std::map<std::string, std::string> expected{
        {"bin/game", std::string(executable_mark ? "x " : "") + "#!/bin/sh\necho version 2\n"},
        {"readme.txt", readme},
        {"docs/credits.txt", credits},
        {"data/level.bin", data_2()},
        {"data/fresh.txt", fresh},
        {"saves/slot1", save}};
    if (with_links) {
        expected["bin/start"] = "-> game";
    }
    EXPECT_EQ(tree_of(staging()), expected);
    // Only the manifest's files are counted; the carried save and the link are not.
    EXPECT_EQ(staged->files.size(), 5u);
    // Unchanged and carried files are the installed ones under a second name, not copies.
    EXPECT_TRUE(fs::equivalent(game() / "readme.txt", staging() / "readme.txt"));
    EXPECT_TRUE(fs::equivalent(game() / "saves/slot1", staging() / "saves/slot1"));

    ASSERT_TRUE(switch_to_staged(game(), staging()).ok());
    // The same tree as was staged: the new record is still missing, since writing it is left to
    // the caller.
    EXPECT_EQ(tree_of(game()), expected);
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(PatchApplyTest, HostilePatchesAreRefusedWithTheGameIntactAndNoStagingLeft) {
    using Change = std::function<void(PatchParts&, std::string & bytes)>;
    // Changes the parts and joins them again, so sizes and header fit the changed patch and the
    // refusal comes from the change itself. Cases that edit `bytes` directly skip this and leave
    // the header as it was.
    const auto in_parts = [](std::function<void(PatchParts&)> change) -> Change {
        return [change](PatchParts& parts, std::string& bytes) {
            change(parts);
            bytes = parts.join();
        };
    };
    struct Case {
        const char* name;
        Change change;
        std::vector<PatchFailureKind> kinds; // either, where zstd decides which check sees it first
        const char* text;
    };
    // The new file's payload comes last, so stepping back over it reaches the end of the large
    // file's delta, and 40 more bytes land inside that delta. In a patch of 1,000 bytes with a
    // last payload of 30, the delta ends at 970 and the result is 930.
    const auto data_payload_at = [](const std::string& bytes) {
        return bytes.size() - PatchParts::good().entries[4].payload.size() - 40;
    };
    const std::vector<Case> cases = {
        {"a tampered byte in a delta",
         [&](PatchParts&, std::string& bytes) { bytes[data_payload_at(bytes)] ^= 0x20; },
         {PatchFailureKind::Malformed, PatchFailureKind::ResultMismatch},
         "data/level.bin"},
        {"a result that is not its manifest's",
         in_parts([](PatchParts& parts) { parts.entries[4].file.digest = digest_of("something else"); }),
         {PatchFailureKind::ResultMismatch},
         "data/fresh.txt as the patch makes it does not match its manifest"},
        {"a file out of the folder",
         in_parts([](PatchParts& parts) { parts.entries[4].file.path = "../fresh.txt"; }),
         {PatchFailureKind::Malformed},
         "leading out of the folder"},
        {"an absolute file",
         in_parts([](PatchParts& parts) { parts.entries[4].file.path = "/tmp/fresh.txt"; }),
         {PatchFailureKind::Malformed},
         "absolute"},
        {"a link out of the folder",
         in_parts([](PatchParts& parts) {
             // From bin, the first step up reaches the game's folder and the second leaves it.
             parts.links = {{"bin/start", "../../outside"}};
         }),
         {PatchFailureKind::Malformed},
         "leads out of the game's folder"},
        {"a link out through an earlier link",
         in_parts([](PatchParts& parts) {
             // Each alone reads as staying inside; followed through the first, the second climbs out.
             parts.links.push_back({"data/sub/up", ".."});
             // By its text this goes from data into sub/up and back to data. Followed on disk,
             // sub/up already leads to data, so the two steps up end above the game's folder.
             parts.links.push_back({"data/out", "sub/up/../.."});
         }),
         {PatchFailureKind::Malformed},
         "(data/out) leads out of the game's folder"},
        {"a file written through a link",
         in_parts([](PatchParts& parts) {
             // The link is set here rather than taken from the good patch, which has none on
             // Windows.
             parts.links = {{"bin/start", "game"}};
             parts.entries[4].file.path = "bin/start/fresh.txt";
         }),
         {PatchFailureKind::Malformed},
         "inside a file or a link"},
        {"a patch larger than announced",
         [](PatchParts&, std::string& bytes) { bytes += "extra"; },
         {PatchFailureKind::Malformed},
         "5 bytes beyond"},
        {"a truncated patch",
         [](PatchParts&, std::string& bytes) { bytes.pop_back(); },
         {PatchFailureKind::Malformed},
         "cut short"},
        {"an unknown format version",
         [](PatchParts&, std::string& bytes) { bytes[8] = 3; },
         {PatchFailureKind::Malformed},
         "format version 3"},
        {"a delta made from another version",
         in_parts([](PatchParts& parts) { parts.entries[3].file.from_digest = digest_of("another 1.0.0"); }),
         {PatchFailureKind::NotForInstalled},
         "expects another data/level.bin"},
        {"a file taken from one the installed version lacks",
         in_parts([](PatchParts& parts) { parts.entries[1].file.from = "nowhere.txt"; }),
         {PatchFailureKind::NotForInstalled},
         "nowhere.txt"},
        {"a delta whose frame announces another size",
         in_parts([](PatchParts& parts) { parts.entries[2].payload = frame("#!/bin/sh\n", program_1); }),
         {PatchFailureKind::Malformed},
         "does not announce the file's size"},
        {"a payload that is not zstd",
         in_parts([](PatchParts& parts) { parts.entries[4].payload = std::string(40, 'z'); }),
         {PatchFailureKind::Malformed},
         "data/fresh.txt"},
    };
    const auto before = tree_of(game());
    // All cases share one installed game, so each relies on the one before having left it intact.
    // A staging folder left behind would make the next apply fail with Disk instead of its own
    // kind.
    for (const auto& test : cases) {
        // Parts and bytes start from the good patch every time, so changes do not add up.
        auto parts = PatchParts::good();
        auto bytes = parts.join();
        test.change(parts, bytes);
        const auto applied = apply(bytes);
        ASSERT_FALSE(applied.ok()) << test.name;
        EXPECT_NE(std::find(test.kinds.begin(), test.kinds.end(), applied.error().kind), test.kinds.end())
            << test.name << ": " << applied.error().text;
        EXPECT_NE(applied.error().text.find(test.text), std::string::npos)
            << test.name << ": " << applied.error().text;
        EXPECT_EQ(tree_of(game()), before) << test.name;
        EXPECT_FALSE(fs::exists(staging())) << test.name;
    }
}

TEST_F(PatchApplyTest, InstalledFilesThatDifferFromTheRecordAreAllNamed) {
    write_text(game() / "readme.txt", "changed by hand\n");
    // One byte longer than recorded, so the size check finds it before anything is decoded.
    write_text(game() / "data/level.bin", data_1() + "x");
    // Of the same size: only the delta's result, then the file's digest, tell it.
    auto program = program_1;
    // Turns the h of echo into X. The byte must lie in text the delta reuses: otherwise the result
    // would still be right, and the installed file would not be hashed.
    program[12] = 'X';
    write_text(game() / "bin/game", program);
    const auto applied = apply(PatchParts::good().join());
    ASSERT_FALSE(applied.ok());
    // The record still describes the original files, so the patch counts as made for this version
    // and the differences are found only while building.
    EXPECT_EQ(applied.error().kind, PatchFailureKind::InstalledDamaged) << applied.error().text;
    // The manifest's order, neither the record's, which begins with bin/game, nor the order of
    // work, which begins with the largest file.
    EXPECT_EQ(applied.error().files, (std::vector<std::string>{"readme.txt", "bin/game", "data/level.bin"}));
    EXPECT_FALSE(fs::exists(staging()));
    // The staged file was a hard link to this one; removing the staging folder takes away that
    // name only.
    EXPECT_EQ(read_text(game() / "readme.txt"), "changed by hand\n");
}

TEST_F(PatchApplyTest, AFileTheGameWroteWhereTheNewVersionNeedsAFolderStopsIt) {
    // The new version stages docs/credits.txt, so `docs` is already a folder in staging when this
    // unrecorded file is to be carried over.
    write_text(game() / "docs", "a file the game wrote");
    const auto applied = apply(PatchParts::good().join());
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error().kind, PatchFailureKind::InTheWay) << applied.error().text;
    // The refusal comes after the new files were staged, so this also checks that a nearly
    // complete folder is removed.
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(read_text(game() / "docs"), "a file the game wrote");
}

TEST_F(PatchApplyTest, AStagingFolderLeftOverIsNotReused) {
    fs::create_directories(staging() / "left");
    const auto applied = apply(PatchParts::good().join());
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error().kind, PatchFailureKind::Disk);
    // apply_patch refuses before its cleanup guard exists, so a folder it did not make keeps its
    // contents.
    EXPECT_TRUE(fs::exists(staging() / "left"));
}

} // namespace
} // namespace brambledock::patching
