/*
 * Encodes and decodes the head of a game patch: a fixed header, then a zstd-compressed JSON
 * manifest that describes the payload bytes after it. Decoding starts with the header, whose sizes
 * must account for the whole file, and hands it to the manifest decoder, which checks the frame,
 * the JSON, each entry, and finally the entries against each other. The manifest does not store
 * payload offsets; they follow from the order of the files, so payloads must lie in that order.
 * Errors are returned as texts naming the entry at fault.
 */
#include "release/patch_format.h"

#include "common/strict_json.h"
#include "release/archive_entry_check.h"
#include "release/content_digest.h"
#include "release/entry_path.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <zstd.h>

namespace brambledock::release {

namespace {

using Json = nlohmann::ordered_json;

// The installed record lives in the game's folder under this name: no file may take it.
constexpr std::string_view record_name = ".brambledock-game.json";

// Writes the lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
void put_u32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xff);
    }
}
void put_u64(std::byte* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xff);
    }
}
// Starts from the last byte, the highest one, and shifts it up as lower ones join: 02 01 00 00
// gives 258. The span may hold at most 8 bytes, or the high ones would be shifted out.
std::uint64_t get_le(std::span<const std::byte> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i > 0; --i) {
        value = (value << 8) | std::to_integer<std::uint64_t>(bytes[i - 1]);
    }
    return value;
}

// These words are the manifest's spelling and must stay the same as those read_file() compares
// with.
const char* source_name(PatchSource source) {
    switch (source) {
    case PatchSource::Installed:
        return "installed";
    case PatchSource::Delta:
        return "delta";
    case PatchSource::Whole:
        return "whole";
    }
    return "whole";
}

// A JSON object with exactly the members `names`, or the error naming what is wrong.
Result<Ok> members_exactly(const Json& object, std::initializer_list<std::string_view> names,
                           const std::string& what) {
    if (!object.is_object()) {
        return Error(what + " is not an object");
    }
    // Unknown members are refused instead of skipped, so a manifest cannot carry something this
    // reader would silently leave undone.
    for (const auto& [key, value] : object.items()) {
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            return Error(what + " has an unknown member \"" + key + "\"");
        }
    }
    for (const auto name : names) {
        if (!object.contains(name)) {
            return Error(what + " has no \"" + std::string(name) + "\"");
        }
    }
    return Ok{};
}

// The member must exist, since at() throws when it does not; callers run members_exactly() first
// or build the object themselves.
Result<std::string> text_member(const Json& object, const char* name, const std::string& what) {
    const auto& value = object.at(name);
    if (!value.is_string()) {
        return Error(what + ": \"" + name + "\" is not a text");
    }
    return value.get<std::string>();
}

Result<std::uint64_t> size_member(const Json& object, const char* name, const std::string& what) {
    const auto& value = object.at(name);
    // Holds only for non-negative integers, so -1, 1.5 and a quoted "10" are refused.
    if (!value.is_number_unsigned()) {
        return Error(what + ": \"" + name + "\" is not a whole number of bytes");
    }
    return value.get<std::uint64_t>();
}

// A path as the manifest must spell it: already normalised, so that one file has one name.
Result<std::string> path_member(const Json& object, const char* name, const std::string& what) {
    auto text = text_member(object, name, what);
    if (!text) {
        return text;
    }
    const auto normalised = release::normalised_entry_path(*text);
    if (!normalised) {
        return Error(what + ": " + normalised.error());
    }
    // "./bin//game" normalises to "bin/game" and is refused rather than corrected, so that later
    // comparisons of paths can work on the text itself.
    if (*normalised != *text) {
        return Error(what + ": the path « " + *text + " » is not written in its plain form");
    }
    if (*text == record_name) {
        return Error(what + ": the path « " + *text + " » is the installed record's");
    }
    return text;
}

Result<std::string> digest_member(const Json& object, const char* name, const std::string& what) {
    auto text = text_member(object, name, what);
    // Checks the form only when a text was read; otherwise the earlier error is passed on
    // unchanged.
    if (text && !is_content_digest_hex(*text)) {
        return Error(what + ": \"" + name + "\" is not a BLAKE2b-512 digest in lower-case hexadecimal");
    }
    return text;
}

Result<PatchFile> read_file(const Json& json, std::size_t index) {
    std::string what = "file " + std::to_string(index + 1);
    // The source is read ahead of the shape check because it decides which members the entry must
    // have.
    if (!json.is_object() || !json.contains("source") || !json.at("source").is_string()) {
        return Error(what + " has no \"source\" text");
    }
    const auto source = json.at("source").get<std::string>();
    PatchFile file;
    // Set by the branch taken below and tested once after them. An installed entry needs "from"
    // but no payload, a whole one a payload but no "from", and a delta both, plus the size and
    // digest of the file it starts from.
    Result<Ok> shape = Ok{};
    if (source == "installed") {
        file.source = PatchSource::Installed;
        shape = members_exactly(json, {"path", "size", "mode", "blake2b", "source", "from"}, what);
    } else if (source == "delta") {
        file.source = PatchSource::Delta;
        shape = members_exactly(
            json,
            {"path", "size", "mode", "blake2b", "source", "from", "from_size", "from_blake2b", "payload"},
            what);
    } else if (source == "whole") {
        file.source = PatchSource::Whole;
        shape = members_exactly(json, {"path", "size", "mode", "blake2b", "source", "payload"}, what);
    } else {
        return Error(what + " has an unknown source \"" + source + "\"");
    }
    if (!shape) {
        return Error(shape.error());
    }
    auto path = path_member(json, "path", what);
    if (!path) {
        return Error(path.error());
    }
    file.path = std::move(path).value();
    // From here on errors name the path as well as the position, as in "file 3 (bin/game)".
    what += " (" + file.path + ")";
    auto size = size_member(json, "size", what);
    auto digest = digest_member(json, "blake2b", what);
    auto mode = text_member(json, "mode", what);
    // All three members have been read by now; the first failure in the order size, digest, mode
    // is the one reported.
    for (const auto* failed : {size.ok() ? nullptr : &size.error(), digest.ok() ? nullptr : &digest.error(),
                               mode.ok() ? nullptr : &mode.error()}) {
        if (failed) {
            return Error(*failed);
        }
    }
    // Only these two modes exist in a manifest, so a single executable flag keeps all of the
    // information, and patch_manifest_json() can write the same text back.
    if (*mode != "0644" && *mode != "0755") {
        return Error(what + ": the mode is neither \"0644\" nor \"0755\"");
    }
    file.size = *size;
    file.digest = std::move(digest).value();
    file.executable = *mode == "0755";
    // Both the installed and the delta source start from a file already in the game's folder, so
    // "from" obeys the same path rules as "path".
    if (file.source != PatchSource::Whole) {
        auto from = path_member(json, "from", what);
        if (!from) {
            return Error(from.error());
        }
        file.from = std::move(from).value();
    }
    if (file.source == PatchSource::Delta) {
        auto from_size = size_member(json, "from_size", what);
        auto from_digest = digest_member(json, "from_blake2b", what);
        if (!from_size) {
            return Error(from_size.error());
        }
        if (!from_digest) {
            return Error(from_digest.error());
        }
        file.from_size = *from_size;
        file.from_digest = std::move(from_digest).value();
        if (file.from_size + file.size > max_patch_window_bytes || file.from_size > max_patch_window_bytes) {
            return Error(what + ": the delta reaches further than the patcher's window");
        }
    }
    if (file.source != PatchSource::Installed) {
        auto payload = size_member(json, "payload", what);
        if (!payload) {
            return Error(payload.error());
        }
        // A delta or whole entry must own at least one payload byte. The manifest decoder relies
        // on this when it gives an offset only to entries with a payload size above zero.
        if (*payload == 0) {
            return Error(what + ": an empty payload");
        }
        file.payload_size = *payload;
    }
    return file;
}

// The path must be in plain form, but the target is kept as written, since a relative target may
// rightly contain "..".
Result<PatchLink> read_link(const Json& json, std::size_t index) {
    const auto what = "link " + std::to_string(index + 1);
    if (auto shape = members_exactly(json, {"path", "target"}, what); !shape) {
        return Error(shape.error());
    }
    auto path = path_member(json, "path", what);
    if (!path) {
        return Error(path.error());
    }
    auto target = text_member(json, "target", what);
    if (!target) {
        return Error(target.error());
    }
    // Judges this link by its text alone. Links that pass through other links are judged later,
    // once the whole list is known.
    if (!link_stays_inside(*path, *target)) {
        return Error(what + " (" + *path + ") leads out of the game's folder");
    }
    return PatchLink{std::move(path).value(), std::move(target).value()};
}

// The name under which two paths would be one file on a folder that ignores letter case.
std::string folded(std::string_view path) {
    // Folds A to Z only and leaves other bytes alone, so multi-byte UTF-8 characters stay intact:
    // "Bin/Game" becomes "bin/game".
    std::string key(path);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

// No two entries with one name, and none inside a file or a link (which would write through it).
Result<Ok> check_tree(const PatchManifest& manifest) {
    // Holds the folded names of files and links together, so a link cannot share a name with a
    // file either.
    std::set<std::string> names;
    const auto add = [&](const std::string& path) -> Result<Ok> {
        // insert() reports false in `second` when the folded name is already there, as for
        // "Data/a" after "data/A".
        if (!names.insert(folded(path)).second) {
            return Error("the manifest names « " + path + " » twice");
        }
        return Ok{};
    };
    for (const auto& file : manifest.files) {
        if (auto added = add(file.path); !added) {
            return added;
        }
    }
    for (const auto& link : manifest.links) {
        if (auto added = add(link.path); !added) {
            return added;
        }
    }
    // Looks up each folder on the way to the path: for "a/b/c" it tries "a", then "a/b". The
    // manifest lists no folders, so a hit means that a file or link stands where a folder is
    // needed. It must run after all names are in the set, because the parent may be listed after
    // the child.
    const auto check_parents = [&](const std::string& path) -> Result<Ok> {
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            if (names.contains(folded(path.substr(0, slash)))) {
                return Error("the manifest puts « " + path + " » inside a file or a link");
            }
        }
        return Ok{};
    };
    for (const auto& file : manifest.files) {
        if (auto checked = check_parents(file.path); !checked) {
            return checked;
        }
    }
    for (const auto& link : manifest.links) {
        if (auto checked = check_parents(link.path); !checked) {
            return checked;
        }
    }
    for (const auto& removed : manifest.removed) {
        // The folded comparison also refuses keeping "game" while removing "Game", which on a
        // folder that ignores case would delete the file just kept.
        if (names.contains(folded(removed))) {
            return Error("the manifest both keeps and removes « " + removed + " »");
        }
    }
    return Ok{};
}

// Where each link leads, followed through the links before it (each alone may read as
// staying inside while one taken through another climbs out): the files are all there first,
// as the applier makes them before the links.
Result<Ok> check_links_lead_inside(const PatchManifest& manifest) {
    constexpr unsigned type_file = 0100000;
    constexpr unsigned type_symlink = 0120000;
    // Carried through both loops, so each entry is judged against those admitted before it. The
    // order of the calls therefore matters: files first, then links in manifest order.
    EarlierEntries earlier;
    for (const auto& file : manifest.files) {
        if (auto admitted = admit_archive_entry({file.path, type_file, std::nullopt, std::nullopt}, earlier);
            !admitted) {
            return Error("the manifest's files: " + admitted.error().detail);
        }
    }
    for (std::size_t i = 0; i < manifest.links.size(); ++i) {
        const auto& link = manifest.links[i];
        // Unlike the text check in read_link(), this sees earlier links. If "a" leads to another
        // folder, a later link whose target goes through "a" is judged from where "a" really
        // leads.
        if (auto admitted =
                admit_archive_entry({link.path, type_symlink, link.target, std::nullopt}, earlier);
            !admitted) {
            return Error("link " + std::to_string(i + 1) + " (" + link.path +
                         ") leads out of the game's folder: " + admitted.error().detail);
        }
    }
    return Ok{};
}

// The manifest is mostly digests and paths: worth the time of a strong level, paid once by
// the publisher.
constexpr int manifest_level = 19;

} // namespace

// Layout, with integers in little-endian order: magic at byte 0, format version at 8, a reserved
// zero at 12, manifest size at 16 and payload size at 24. decode_patch_header() reads the same
// positions, so both must change together.
std::array<std::byte, patch_header_size> encode_patch_header(const PatchHeader& header) {
    std::array<std::byte, patch_header_size> bytes{};
    std::memcpy(bytes.data(), patch_magic.data(), patch_magic.size());
    put_u32(bytes.data() + 8, patch_format_version);
    put_u32(bytes.data() + 12, 0);
    put_u64(bytes.data() + 16, header.manifest_size);
    put_u64(bytes.data() + 24, header.payload_size);
    return bytes;
}

// `bytes` needs to hold only the start of the patch, while `file_size` is the length of the whole
// file, against which the announced sizes are checked.
Result<PatchHeader> decode_patch_header(std::span<const std::byte> bytes, std::uint64_t file_size) {
    // Must come first: the reads below take fixed positions in the span, and the subtraction of
    // the header size further down would wrap for a shorter file.
    if (bytes.size() < patch_header_size || file_size < patch_header_size) {
        return Error("the patch is shorter than its header");
    }
    if (std::memcmp(bytes.data(), patch_magic.data(), patch_magic.size()) != 0) {
        return Error("the file is not a game patch (its first bytes are not BDPATCH)");
    }
    const auto version = get_le(bytes.subspan(8, 4));
    // Checked before the remaining fields, so their positions are only trusted for the version
    // that defines them.
    if (version != patch_format_version) {
        return Error("the patch is in format version " + std::to_string(version) +
                     ", this program reads version " + std::to_string(patch_format_version));
    }
    if (get_le(bytes.subspan(12, 4)) != 0) {
        return Error("the patch header's reserved field is not zero");
    }
    PatchHeader header{get_le(bytes.subspan(16, 8)), get_le(bytes.subspan(24, 8))};
    // The upper limit bounds what a caller has to read for the manifest. Zero is refused because
    // even an empty manifest makes a non-empty frame.
    if (header.manifest_size == 0 || header.manifest_size > max_patch_manifest_bytes) {
        return Error("the patch announces a manifest of " + std::to_string(header.manifest_size) +
                     " bytes (at most " + std::to_string(max_patch_manifest_bytes) + ")");
    }
    const auto rest = file_size - patch_header_size;
    // The first test keeps the sum from wrapping: with a manifest of 100 bytes and a payload of
    // 2^64 - 50, the sum would come out as 50 and seem to fit.
    if (header.payload_size > std::numeric_limits<std::uint64_t>::max() - header.manifest_size ||
        header.manifest_size + header.payload_size > rest) {
        return Error("the patch is cut short: its header announces more bytes than the file holds");
    }
    // Sizes must match exactly. With 510 bytes after the header, a manifest of 100 and a payload
    // of 400, the 10 bytes left over are reported instead of ignored.
    if (header.manifest_size + header.payload_size < rest) {
        return Error("the patch holds " + std::to_string(rest - header.manifest_size - header.payload_size) +
                     " bytes beyond what its header announces");
    }
    return header;
}

// Members keep the order in which they are added, so equal manifests give equal texts. Each entry
// gets exactly the members read_file() demands for its source; an extra one would make the decoder
// refuse it. The payload offset is not written, so `files` must be in the order of the payloads.
std::string patch_manifest_json(const PatchManifest& manifest) {
    Json files = Json::array();
    for (const auto& file : manifest.files) {
        Json entry = {{"path", file.path},
                      {"size", file.size},
                      {"mode", file.executable ? "0755" : "0644"},
                      {"blake2b", file.digest},
                      {"source", source_name(file.source)}};
        if (file.source != PatchSource::Whole) {
            entry["from"] = file.from;
        }
        if (file.source == PatchSource::Delta) {
            entry["from_size"] = file.from_size;
            entry["from_blake2b"] = file.from_digest;
        }
        if (file.source != PatchSource::Installed) {
            entry["payload"] = file.payload_size;
        }
        files.push_back(std::move(entry));
    }
    Json links = Json::array();
    for (const auto& link : manifest.links) {
        links.push_back({{"path", link.path}, {"target", link.target}});
    }
    const Json json = {
        {"files", std::move(files)}, {"links", std::move(links)}, {"removed", manifest.removed}};
    // dump() throws when a string is not valid UTF-8, so paths and link targets must be valid
    // before they get here.
    return json.dump();
}

std::string frame_patch_manifest(std::string_view json) {
    // ZSTD_compressBound() gives the worst-case size, so the compression cannot fail for lack of
    // room; the frame is cut to its real length afterwards.
    std::string frame(ZSTD_compressBound(json.size()), '\0');
    const auto size = ZSTD_compress(frame.data(), frame.size(), json.data(), json.size(), manifest_level);
    // A compression error comes back as an empty string, which callers must check for. A header
    // announcing a manifest of 0 bytes is refused by decode_patch_header().
    frame.resize(ZSTD_isError(size) ? 0 : size);
    return frame;
}

std::string encode_patch_manifest(const PatchManifest& manifest) {
    return frame_patch_manifest(patch_manifest_json(manifest));
}

// `header` should come from decode_patch_header(), which has already limited the manifest size.
// The checks run from the outside in: frame, text, JSON, single entries, then the manifest as a
// whole.
Result<PatchManifest> decode_patch_manifest(std::string_view frame, const PatchHeader& header) {
    if (frame.size() != header.manifest_size) {
        return Error("the patch's manifest is not the size its header announces");
    }
    // The function returns the length of the first frame only, so trailing bytes or a second frame
    // make it differ. Its error codes are huge values that cannot equal the frame's size either.
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size()) {
        return Error("the patch's manifest is not exactly one zstd frame");
    }
    // The announced size is checked before the buffer is allocated, so a small frame cannot demand
    // an enormous one. ZSTD_compress() records this size, so frames made by frame_patch_manifest()
    // pass.
    const auto announced = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (announced == ZSTD_CONTENTSIZE_UNKNOWN || announced == ZSTD_CONTENTSIZE_ERROR ||
        announced > max_patch_manifest_bytes) {
        return Error("the patch's manifest frame does not announce a size of at most " +
                     std::to_string(max_patch_manifest_bytes) + " bytes");
    }
    std::string text(static_cast<std::size_t>(announced), '\0');
    const auto written = ZSTD_decompress(text.data(), text.size(), frame.data(), frame.size());
    // Compares with the announced size as well, so the text handed to the parser has no unwritten
    // zero bytes at its end.
    if (ZSTD_isError(written) || written != text.size()) {
        return Error("the patch's manifest does not decode to the size its frame announces");
    }
    auto parsed = parse_strict_json(text, every_member_counts, 8);
    if (!parsed) {
        return Error("the patch's manifest is not JSON: " + parsed.error().text);
    }
    // Repeated members need their own check because members_exactly() only asks whether names are
    // known and present.
    if (parsed->first_duplicate) {
        return Error("the patch's manifest gives \"" + *parsed->first_duplicate + "\" twice");
    }
    const auto& json = parsed->value;
    if (auto shape = members_exactly(json, {"files", "links", "removed"}, "the patch's manifest"); !shape) {
        return Error(shape.error());
    }
    if (!json.at("files").is_array() || !json.at("links").is_array() || !json.at("removed").is_array()) {
        return Error("the patch's manifest: \"files\", \"links\" and \"removed\" must be lists");
    }
    PatchManifest manifest;
    // Sum of the payload sizes so far, which is also where the next payload starts, counted from
    // the beginning of the payload area.
    std::uint64_t offset = 0;
    for (const auto& entry : json.at("files")) {
        // The number of files already accepted is the zero-based index of this entry, which
        // read_file() turns into "file 1", "file 2" and so on.
        auto file = read_file(entry, manifest.files.size());
        if (!file) {
            return Error(file.error());
        }
        // Compares with what is left instead of adding first, so a huge size cannot wrap the sum.
        // With 100 bytes announced and 60 used, 40 still fits and 41 is refused.
        if (file->payload_size > header.payload_size - std::min(offset, header.payload_size)) {
            return Error("the manifest's payloads add up to more than the " +
                         std::to_string(header.payload_size) + " bytes the header announces");
        }
        // Payloads of 30 and 50 bytes get the offsets 0 and 30; an installed file between them
        // gets 0 and does not move the second.
        file->payload_offset = file->payload_size > 0 ? offset : 0;
        offset += file->payload_size;
        manifest.files.push_back(std::move(file).value());
    }
    // More than the header's size was refused in the loop, so a difference here means payload
    // bytes that belong to no file.
    if (offset != header.payload_size) {
        return Error("the manifest's payloads add up to " + std::to_string(offset) +
                     " bytes, the header announces " + std::to_string(header.payload_size));
    }
    for (const auto& entry : json.at("links")) {
        auto link = read_link(entry, manifest.links.size());
        if (!link) {
            return Error(link.error());
        }
        manifest.links.push_back(std::move(link).value());
    }
    for (const auto& entry : json.at("removed")) {
        // Wraps the bare list item in an object so that path_member() can apply its rules to it,
        // including the refusal of an item that is not a string.
        const Json holder = {{"path", entry}};
        auto path = path_member(holder, "path", "a removed path");
        if (!path) {
            return Error(path.error());
        }
        manifest.removed.push_back(std::move(path).value());
    }
    // These two checks need the complete lists, as an entry may clash with one that comes later in
    // the manifest.
    if (auto tree = check_tree(manifest); !tree) {
        return Error(tree.error());
    }
    if (auto links = check_links_lead_inside(manifest); !links) {
        return Error(links.error());
    }
    return manifest;
}

// Works on the text alone, without touching the disk or knowing other links. Link "bin/run" with
// target "../lib/x" starts in "bin", steps up to the game's folder and ends at "lib/x", so it is
// accepted; "run" with target "../x" would step above that folder and is not.
bool link_stays_inside(std::string_view path, std::string_view target) {
    // Refuses absolute targets, and also backslashes and colons, which on Windows can act as
    // separators or drive prefixes that the walk below would take for part of a name.
    if (target.empty() || target.front() == '/' || target.find_first_of("\\:") != std::string_view::npos) {
        return false;
    }
    // Walk the link's folder, then the target, never above the game's folder.
    std::vector<std::string_view> parts;
    // Applies one text to the shared `parts`, the folders entered so far. It returns false as soon
    // as ".." would climb above the game's folder, even if later parts would come back in.
    const auto walk = [&](std::string_view text, bool last_is_name) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const auto end = std::min(text.find('/', start), text.size());
            const auto part = text.substr(start, end - start);
            start = end + 1;
            // `start` passes the end of the text only after the last part. That part of the path
            // is the link itself, and a relative target is resolved from the folder holding it.
            if (last_is_name && start > text.size()) {
                break; // the link's own name
            }
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                if (parts.empty()) {
                    return false;
                }
                parts.pop_back();
            } else {
                parts.push_back(part);
            }
        }
        return true;
    };
    // The order matters: the path must fill `parts` before the target moves on from there. The
    // last test refuses a target that ends at the game's folder itself, such as ".." from
    // "bin/run".
    return walk(path, true) && walk(target, false) && !parts.empty();
}

} // namespace brambledock::release
