/*
 * Checks that what the patch format's writers produce reads back unchanged, and that the readers
 * refuse broken input with an error that names the reason. The refusal tests mostly start from one
 * well-formed value, the header of a 182-byte file or the manifest of sample(), and spoil one
 * thing at a time, so the text searched for in the error shows which check fired. Manifests are
 * spoiled as JSON and framed again, which lets the tests write members and values that the structs
 * cannot hold. Link targets and the content digest are tested on their own at the end.
 */
#include "release/content_digest.h"
#include "release/patch_format.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <zstd.h>

namespace brambledock::release {
namespace {

// 128 lower-case hexadecimal digits are the 64 bytes of a BLAKE2b-512 digest. Two distinct values
// make a swap of the new file's digest and the installed file's show up in a comparison.
const std::string digest_a(128, 'a');
const std::string digest_b(128, 'b');

// One file of each source. The delta's payload is 7 bytes and the whole file's 20, so the header
// must announce 27, the number the tests pass along with this manifest. A rename is written as two
// entries: docs/readme.txt is taken from readme.txt, and readme.txt is listed as removed. The
// tests below pick entries by index, so a change of order or size here changes what they exercise.
PatchManifest sample() {
    PatchManifest manifest;
    manifest.files.push_back(
        {"bin/game", 10, true, digest_a, PatchSource::Delta, "bin/game", 9, digest_b, 7, 0});
    manifest.files.push_back(
        {"docs/readme.txt", 3, false, digest_b, PatchSource::Installed, "readme.txt", 0, "", 0, 0});
    manifest.files.push_back({"data/new.bin", 100, false, digest_a, PatchSource::Whole, "", 0, "", 20, 0});
    manifest.links.push_back({"bin/start", "game"});
    // Starting in lib, one step up reaches the game's root and bin/game lies below it, so this
    // target climbs and is still allowed.
    manifest.links.push_back({"lib/libgame.so", "../bin/game"});
    manifest.removed.push_back("readme.txt");
    return manifest;
}

TEST(PatchFormat, HeaderAndManifestReadBackAsWritten) {
    const PatchHeader header{1234, 27};
    const auto bytes = encode_patch_header(header);
    // The size must match to the byte: 32 + 1234 + 27 = 1293.
    const auto read = decode_patch_header(bytes, patch_header_size + 1234 + 27);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, header);

    auto manifest = sample();
    const auto text = encode_patch_manifest(manifest);
    const auto decoded = decode_patch_manifest(text, {text.size(), 27});
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // The delta's payload covers offsets 0 to 6 and the installed file has none, so the third
    // file's begins at 7.
    manifest.files[2].payload_offset = 7; // the reader places each payload after the one before
    EXPECT_EQ(*decoded, manifest);
}

TEST(PatchFormat, HeadersThatDoNotDescribeTheFileAreRefused) {
    // Describes a file of 32 + 100 + 50 = 182 bytes, the size given in the cases where the header
    // itself is at fault.
    const auto good = encode_patch_header({100, 50});
    struct Case {
        const char* name;
        std::size_t at;
        std::byte value;
        std::uint64_t file_size;
        const char* text;
    };
    // The manifest's size sits at bytes 16 to 23 and the payloads' at 24 to 31, lowest byte first.
    // Setting byte 20 to 0x10 therefore adds 2^36 to the manifest's size, far past the 64 MiB
    // bound. Clearing byte 16 turns 100 into 0, and the file size drops to 82 to stay consistent.
    // Cases that write good[0] back at 0 leave the header intact, so just the file size is wrong.
    const std::vector<Case> cases = {
        {"shorter than a header", 0, good[0], 31, "shorter than its header"},
        {"another magic", 0, std::byte{'X'}, 182, "not a game patch"},
        {"another format", 8, std::byte{1}, 182, "format version 1, this program reads version 2"},
        {"a reserved field in use", 12, std::byte{1}, 182, "reserved field is not zero"},
        {"a manifest beyond the bound", 20, std::byte{0x10}, 182, "announces a manifest of"},
        {"an empty manifest", 16, std::byte{0}, 82, "announces a manifest of 0 bytes"},
        {"truncated", 0, good[0], 181, "cut short"},
        {"larger than announced", 0, good[0], 190, "holds 8 bytes beyond what its header announces"},
        {"payloads beyond any file", 31, std::byte{0xff}, 182, "cut short"},
    };
    for (const auto& test : cases) {
        auto bytes = good;
        bytes[test.at] = test.value;
        const auto read = decode_patch_header(bytes, test.file_size);
        ASSERT_FALSE(read.ok()) << test.name;
        EXPECT_NE(read.error().find(test.text), std::string::npos) << test.name << ": " << read.error();
    }
}

TEST(PatchFormat, ManifestsThatBreakARuleAreRefusedEachWithItsReason) {
    using Json = nlohmann::json;
    const auto base = Json::parse(patch_manifest_json(sample()));
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* text;
    };
    // The numeric cases sit close to their limits: a third payload of 21 or 19 makes the total 28
    // or 26 instead of 27, and a from_size of 2^31 plus the new file's 10 bytes exceeds the window
    // of 2^31. "BIN/game" clashes with "bin/game" because paths that differ only in case count as
    // one. Errors number links from 1, so index 1 is reported as link 2.
    const std::vector<Case> cases = {
        {"a path out of the folder", [](Json& j) { j["files"][0]["path"] = "../game"; },
         "leading out of the folder"},
        {"an absolute path", [](Json& j) { j["files"][0]["path"] = "/usr/bin/game"; }, "absolute"},
        {"a path not in its plain form", [](Json& j) { j["files"][0]["path"] = "./bin/game"; }, "plain form"},
        {"the record's own name", [](Json& j) { j["files"][0]["path"] = ".brambledock-game.json"; },
         "installed record's"},
        {"a source from out of the folder", [](Json& j) { j["files"][1]["from"] = "../other/readme.txt"; },
         "leading out of the folder"},
        {"a link out of the folder", [](Json& j) { j["links"][1]["target"] = "../../etc/passwd"; },
         "link 2 (lib/libgame.so) leads out"},
        {"an absolute link", [](Json& j) { j["links"][0]["target"] = "/bin/sh"; },
         "link 1 (bin/start) leads out"},
        {"a file inside a link", [](Json& j) { j["files"][2]["path"] = "bin/start/new.bin"; },
         "inside a file or a link"},
        {"one path twice", [](Json& j) { j["files"][2]["path"] = "BIN/game"; }, "names « BIN/game » twice"},
        {"kept and removed", [](Json& j) { j["removed"][0] = "bin/game"; }, "both keeps and removes"},
        {"an unknown source", [](Json& j) { j["files"][0]["source"] = "bsdiff"; },
         "unknown source \"bsdiff\""},
        {"an unknown member", [](Json& j) { j["files"][1]["payload"] = 3; }, "unknown member \"payload\""},
        {"a missing member", [](Json& j) { j["files"][0].erase("from_blake2b"); }, "has no \"from_blake2b\""},
        {"a strange mode", [](Json& j) { j["files"][0]["mode"] = "4755"; }, "neither \"0644\" nor \"0755\""},
        {"a short digest", [](Json& j) { j["files"][0]["blake2b"] = "abcd"; }, "not a BLAKE2b-512 digest"},
        {"an upper-case digest", [](Json& j) { j["files"][0]["blake2b"] = std::string(128, 'A'); },
         "not a BLAKE2b-512 digest"},
        {"a negative size", [](Json& j) { j["files"][0]["size"] = -1; }, "not a whole number of bytes"},
        {"an empty payload", [](Json& j) { j["files"][0]["payload"] = 0; }, "an empty payload"},
        {"payloads beyond the header's", [](Json& j) { j["files"][2]["payload"] = 21; },
         "add up to more than"},
        {"payloads short of the header's", [](Json& j) { j["files"][2]["payload"] = 19; },
         "add up to 26 bytes"},
        {"a delta beyond the window", [](Json& j) { j["files"][0]["from_size"] = std::uint64_t{1} << 31; },
         "further than the patcher's window"},
        {"an extra top-level member", [](Json& j) { j["version"] = "1.1.0"; }, "unknown member \"version\""},
    };
    for (const auto& test : cases) {
        auto json = base;
        test.change(json);
        // The header gets the size of the new frame and the unspoiled payload total, so neither
        // gives the reader another reason to refuse.
        const auto text = frame_patch_manifest(json.dump());
        const auto read = decode_patch_manifest(text, {text.size(), 27});
        ASSERT_FALSE(read.ok()) << test.name;
        EXPECT_NE(read.error().find(test.text), std::string::npos) << test.name << ": " << read.error();
    }
    // Written as raw text because a Json object keeps one value per key and could not carry
    // "files" twice.
    const auto twice = frame_patch_manifest(R"({"files":[],"links":[],"removed":[],"files":[]})");
    const auto duplicate = decode_patch_manifest(twice, {twice.size(), 0});
    ASSERT_FALSE(duplicate.ok());
    EXPECT_NE(duplicate.error().find("gives \"files\" twice"), std::string::npos) << duplicate.error();
    // The frame itself is sound here, so the failure has to come from parsing the text inside it.
    const auto brace = frame_patch_manifest("{");
    const auto not_json = decode_patch_manifest(brace, {brace.size(), 0});
    ASSERT_FALSE(not_json.ok());
    EXPECT_NE(not_json.error().find("not JSON"), std::string::npos);
}

TEST(PatchFormat, AManifestIsReadOnlyFromOneZstdFrameThatAnnouncesItsSize) {
    const auto json = patch_manifest_json(sample());
    const auto frame = frame_patch_manifest(json);
    // A frame that does not say how large it decodes, as a streaming compressor writes one.
    std::string streamed(ZSTD_compressBound(json.size()) + 64, '\0');
    {
        std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
        // When all the input arrives in one ZSTD_e_end call, zstd knows its size and would write
        // it into the frame; clearing the flag leaves it out.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 0);
        ZSTD_outBuffer out{streamed.data(), streamed.size(), 0};
        ZSTD_inBuffer in{json.data(), json.size(), 0};
        ASSERT_EQ(ZSTD_compressStream2(context.get(), &out, &in, ZSTD_e_end), 0U);
        // The zero returned above means the frame is complete, and out.pos is its length. Left in
        // place, the unused zero bytes would follow the frame, and the case would no longer test
        // the missing size alone.
        streamed.resize(out.pos);
    }
    auto cut = frame;
    cut.pop_back();
    auto flipped = frame;
    // The XOR changes the byte whatever its value. The case looks for no more than the word
    // "manifest", so it does not depend on which step notices the damage.
    flipped[frame.size() / 2] ^= 0x55;
    // The oversized frame holds one byte more than the bound, and the reader reports it with the
    // same text as a frame that announces no size.
    const struct {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"plain JSON", json, "not exactly one zstd frame"},
        {"two frames", frame + frame, "not exactly one zstd frame"},
        {"a cut frame", cut, "not exactly one zstd frame"},
        {"a frame without its size", streamed, "does not announce a size"},
        {"a frame larger than a manifest may be",
         frame_patch_manifest(std::string(max_patch_manifest_bytes + 1, ' ')), "does not announce a size"},
        {"a damaged frame", flipped, "manifest"},
    };
    for (const auto& test : cases) {
        const auto read = decode_patch_manifest(test.bytes, {test.bytes.size(), 27});
        ASSERT_FALSE(read.ok()) << test.name;
        EXPECT_NE(read.error().find(test.text), std::string::npos) << test.name << ": " << read.error();
    }
}

// The boundary is the folder that paths are relative to, not the link's own: from "a/b", "../c"
// lands on "c" and passes, while "../../c" climbs past the top. A target that resolves to the top
// folder itself, such as ".." from "a/b", is refused too, as are empty, absolute and drive-letter
// targets. "b/../../c" shows that a climb after a descent counts.
TEST(PatchFormat, LinksAreJudgedFromTheFolderTheyLiveIn) {
    struct Case {
        const char* path;
        const char* target;
        bool inside;
    };
    for (const auto& test : std::vector<Case>{{"a/b", "../c", true},
                                              {"a", "../c", false},
                                              {"a/b/c", "../../d/e", true},
                                              {"a/b", "../../c", false},
                                              {"a", ".", false},
                                              {"a/b", "..", false},
                                              {"a", "", false},
                                              {"a", "/c", false},
                                              {"a", "b/../../c", false},
                                              {"a", "c:\\x", false}}) {
        EXPECT_EQ(link_stays_inside(test.path, test.target), test.inside)
            << test.path << " -> " << test.target;
    }
}

TEST(PatchFormat, TheContentDigestIsBlake2b512OfTheBytes) {
    // BLAKE2b-512 of "abc" (RFC 7693, appendix A).
    const std::string abc = "abc";
    // Compares the first 32 of the 128 digits, which is enough to tell the algorithm and its
    // output length from others.
    EXPECT_EQ(content_digest_hex({reinterpret_cast<const std::byte*>(abc.data()), abc.size()}).substr(0, 32),
              "ba80a53f981c4d0d6a2797b69f12f6e9");
    // Feeding one byte and then two must give the digest of all three at once, so callers may
    // split a file's contents wherever they like.
    ContentDigest pieces;
    pieces.add({reinterpret_cast<const std::byte*>(abc.data()), 1});
    pieces.add({reinterpret_cast<const std::byte*>(abc.data()) + 1, 2});
    EXPECT_EQ(pieces.finish_hex(), content_digest_hex({reinterpret_cast<const std::byte*>(abc.data()), 3}));
}

} // namespace
} // namespace brambledock::release
