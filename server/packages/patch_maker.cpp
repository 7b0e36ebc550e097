/*
 * Builds a patch by unpacking both packages into a scratch folder, choosing for each new file the
 * cheapest source (an installed file, a delta against the old one, or the whole file) and
 * compressing what must be sent. The frames go to a scratch file first, because the manifest
 * stands before them in the patch yet records their sizes. The finished manifest is decoded again
 * as a check, and only then are header, manifest and frames joined under a temporary name and
 * renamed to `out`. The scratch folder is created first and so outlives the streams and mappings
 * that use it.
 */
#include "server/packages/patch_maker.h"

#include "common/utf8_path.h"
#include "platform/files/mapped_file.h"
#include "release/patch_format.h"
#include "server/packages/package_unpack.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <zstd.h>

namespace brambledock::store {

namespace {

namespace fs = std::filesystem;
using release::PatchSource;
using CompressorContext = std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)>;

constexpr int compression_level = 3;
// zstd's smallest window (smallest_window_log, in its static-linking-only part).
constexpr int smallest_window_log = 10;

// The scratch folder, removed whichever way make_patch() returns.
class ScratchFolder {
public:
    static Result<ScratchFolder> create_beside(const fs::path& out) {
        // A bare name such as "game.patch" has an empty parent, which stands for the current
        // folder.
        const auto parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
        auto pattern = (parent / ".make-patch-XXXXXX").string();
        // mkdtemp() replaces the X's inside `pattern` itself, so afterwards the string is the name
        // of the new folder.
        if (!::mkdtemp(pattern.data())) {
            return Error("cannot make a scratch folder beside " + out.string());
        }
        return ScratchFolder(pattern);
    }
    // The source's path is emptied so that its destructor removes nothing; otherwise moving the
    // object into the Result would delete the folder still in use.
    ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() {
        if (!m_path.empty()) {
            // With an error_code a failed removal is ignored and does not throw out of the
            // destructor.
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    const fs::path& path() const { return m_path; }

private:
    explicit ScratchFolder(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

// One zstd frame of `input` appended to `out`, against `prefix` when it is not empty (with
// long matching and a window that covers both files), the frame announcing its size and
// carrying a checksum; answers the frame's size. Output goes out in pieces: the input is a
// mapping, so memory stays at the compressor's tables.
Result<std::uint64_t> write_frame(std::span<const std::byte> input, std::span<const std::byte> prefix,
                                  std::ostream& out) {
    CompressorContext context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!context) {
        return Error("out of memory for the zstd compressor");
    }
    auto* cctx = context.get();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, compression_level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    if (!prefix.empty()) {
        // The window is the smallest power of two that holds both files. For 3000 + 1500 bytes,
        // reach is 4500, bit_width(4499) is 13 and the window 8192 bytes. For 300 bytes in all,
        // bit_width(299) is 9, raised to 10. Taking one off first keeps an exact 4096 at 12 and
        // not 13.
        const auto reach = std::max<std::uint64_t>(prefix.size() + input.size(), 1);
        const int window_log = std::clamp(static_cast<int>(std::bit_width(reach - 1)), smallest_window_log,
                                          release::patch_window_log_max);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, window_log);
        // zstd only refers to the prefix and does not copy it, so the caller's mapping must stay
        // open until the frame is finished. It counts for this one frame.
        if (const auto status = ZSTD_CCtx_refPrefix(cctx, prefix.data(), prefix.size());
            ZSTD_isError(status)) {
            return Error(std::string("the zstd compressor refuses the old file: ") +
                         ZSTD_getErrorName(status));
        }
    }
    // zstd puts this size into the frame's header and fails the frame if the input turns out to
    // have another length.
    ZSTD_CCtx_setPledgedSrcSize(cctx, input.size());
    std::vector<char> buffer(ZSTD_CStreamOutSize());
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    std::uint64_t written = 0;
    while (true) {
        ZSTD_outBuffer piece{buffer.data(), buffer.size(), 0};
        // With ZSTD_e_end the answer is what remains to be flushed, and 0 means the frame is
        // complete. `in` keeps its position between calls while `piece` starts afresh. Empty input
        // still passes here once and gives a valid frame.
        const auto left = ZSTD_compressStream2(cctx, &piece, &in, ZSTD_e_end);
        if (ZSTD_isError(left)) {
            return Error(std::string("zstd cannot compress: ") + ZSTD_getErrorName(left));
        }
        out.write(buffer.data(), static_cast<std::streamsize>(piece.pos));
        written += piece.pos;
        if (left == 0) {
            break;
        }
    }
    // A failed write leaves the stream in its failed state, so one check after the loop covers
    // every piece.
    if (!out) {
        return Error("cannot write the patch's data");
    }
    return written;
}

Result<platform::MappedFile> map(const fs::path& path) {
    return platform::MappedFile::open_read_only(path);
}

// Copies `from` to the end of `out`.
Result<Ok> append(const fs::path& from, std::ostream& out) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last, short read ends the loop but its bytes are still written, by gcount(): 2.5 MiB
    // goes out as 1, 1 and 0.5 MiB.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
    }
    // A file that could not be opened never reaches its end, so it is reported here too, as is a
    // read that broke off midway.
    if (!in.eof() || !out) {
        return Error("cannot write the patch");
    }
    return Ok{};
}

} // namespace

Result<PatchMade> make_patch(const fs::path& from_package, const fs::path& to_package, const fs::path& out) {
    auto scratch = ScratchFolder::create_beside(out);
    if (!scratch) {
        return Error(scratch.error());
    }
    const auto old_root = scratch->path() / "from";
    const auto new_root = scratch->path() / "to";
    auto old_version = unpack_package(from_package, old_root);
    if (!old_version) {
        return Error("--from: " + old_version.error());
    }
    auto new_version = unpack_package(to_package, new_root);
    if (!new_version) {
        return Error("--to: " + new_version.error());
    }

    // Sources are files the installed record knows: hard links of the archive are not among them.
    std::map<std::string, const UnpackedFile*> old_by_path;
    // Where several old files share a digest, emplace() keeps the first in archive order. Both
    // maps point into old_version->files, which must not change from here on.
    std::map<std::string, const UnpackedFile*> old_by_digest;
    for (const auto& file : old_version->files) {
        if (file.recorded) {
            old_by_path.emplace(file.path, &file);
            old_by_digest.emplace(file.digest, &file);
        }
    }

    PatchMade made;
    release::PatchManifest manifest;
    const auto payloads_path = scratch->path() / "payloads";
    std::ofstream payloads(payloads_path, std::ios::binary | std::ios::trunc);
    std::uint64_t payload_size = 0;
    // Frames are appended in the order of the manifest's files; a file taken from the installed
    // copy adds none.
    for (const auto& file : new_version->files) {
        release::PatchFile entry;
        entry.path = file.path;
        entry.size = file.size;
        entry.executable = file.executable;
        entry.digest = file.digest;
        made.installed_size += file.size;
        const auto same_path = old_by_path.find(file.path);
        const auto same_digest = old_by_digest.find(file.digest);
        // The same path is tried before the same digest. With old a=X and b=Y, a new a=X counts as
        // unchanged, c=Y is taken from b, and b=Z becomes a delta against the old b. A changed
        // execute bit alone still counts as unchanged, as entry.executable carries the new mode.
        if (same_path != old_by_path.end() && same_path->second->digest == file.digest) {
            entry.source = PatchSource::Installed;
            entry.from = file.path;
            ++made.unchanged;
        } else if (same_digest != old_by_digest.end()) {
            // The old file need not be gone: a second copy of a file that stays is counted as
            // renamed as well.
            entry.source = PatchSource::Installed;
            entry.from = same_digest->second->path;
            ++made.renamed;
        } else {
            auto input = map(new_root / path_from_utf8(file.path));
            if (!input) {
                return Error(input.error());
            }
            // Declared outside the branch below because write_frame() reads through this mapping.
            std::optional<platform::MappedFile> prefix;
            // Past the window the delta could not reach the old file's start: sent whole.
            if (same_path != old_by_path.end() &&
                same_path->second->size + file.size <= release::max_patch_window_bytes) {
                auto mapped = map(old_root / path_from_utf8(file.path));
                if (!mapped) {
                    return Error(mapped.error());
                }
                prefix.emplace(std::move(mapped).value());
                entry.source = PatchSource::Delta;
                entry.from = file.path;
                // Size and digest pin down the exact bytes the delta was made against. An
                // Installed source needs neither, as its digest equals entry.digest.
                entry.from_size = same_path->second->size;
                entry.from_digest = same_path->second->digest;
                ++made.patched;
            } else {
                entry.source = PatchSource::Whole;
                ++made.whole;
            }
            // An empty span tells write_frame() to compress the file on its own.
            auto frame = write_frame(input->bytes(), prefix ? prefix->bytes() : std::span<const std::byte>{},
                                     payloads);
            if (!frame) {
                return Error(frame.error());
            }
            entry.payload_size = *frame;
            payload_size += *frame;
        }
        manifest.files.push_back(std::move(entry));
    }
    // append() reads this file back by its path, so the stream must be flushed before that.
    payloads.close();
    if (!payloads) {
        return Error("cannot write the patch's data");
    }
    manifest.links = new_version->links;
    made.links = manifest.links.size();
    // A path counts as kept whether the new version has it as a file or as a link: an old file
    // `start` that becomes a link `start` is not listed as removed. Folders take no part, since
    // unpack_package() lists none.
    std::set<std::string> kept;
    for (const auto& file : manifest.files) {
        kept.insert(file.path);
    }
    for (const auto& link : manifest.links) {
        kept.insert(link.path);
    }
    for (const auto& file : old_version->files) {
        if (!kept.contains(file.path)) {
            manifest.removed.push_back(file.path);
        }
    }
    for (const auto& link : old_version->links) {
        if (!kept.contains(link.path)) {
            manifest.removed.push_back(link.path);
        }
    }
    made.removed = manifest.removed.size();

    const auto text = release::encode_patch_manifest(manifest);
    const release::PatchHeader header{text.size(), payload_size};
    // The program reads the manifest with every rule: one it would refuse is not written.
    if (auto judged = release::decode_patch_manifest(text, header); !judged) {
        return Error("the new version cannot be sent as a patch: " + judged.error());
    }
    // "game.patch" is first written as "game.patch.partial" in the same folder, so the rename
    // stays within one filesystem and replaces an older patch in one step.
    const auto partial = fs::path(out.string() + ".partial");
    {
        std::ofstream patch(partial, std::ios::binary | std::ios::trunc);
        const auto header_bytes = release::encode_patch_header(header);
        // Header, manifest, frames: the reader needs the header's manifest size to know where the
        // manifest ends.
        patch.write(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size());
        patch.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (auto appended = append(payloads_path, patch); !appended) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return Error(appended.error());
        }
        patch.close();
        if (!patch) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return Error("cannot write the patch " + partial.string());
        }
    }
    std::error_code error;
    fs::rename(partial, out, error);
    if (error) {
        fs::remove(partial, error);
        return Error("cannot write the patch " + out.string());
    }
    made.patch_bytes = release::patch_header_size + text.size() + payload_size;
    return made;
}

} // namespace brambledock::store
