#include "delivery/zip_extract.h"

#include "common/case_insensitive.h"
#include "common/utf8_path.h"
#include "delivery/archive_library.h"
#include "delivery/extraction_pipeline.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sodium.h>
#include <string>

namespace brambledock::delivery {
namespace {

// libarchive's calls, once extract_zip_with_digests has made sure they could be loaded.
const ArchiveLibrary& lib() {
    return *archive_library().value();
}

// What one read of the archive file asks for.
constexpr std::size_t read_block_bytes = std::size_t{64} << 10;

// Paths are wide on Windows, where libarchive has wide-character variants of its calls.
int open_archive_file(archive* reader, const std::filesystem::path& path) {
#ifdef _WIN32
    return lib().archive_read_open_filename_w(reader, path.c_str(), read_block_bytes);
#else
    return lib().archive_read_open_filename(reader, path.c_str(), read_block_bytes);
#endif
}

void set_entry_pathname(archive_entry* entry, const std::filesystem::path& path) {
#ifdef _WIN32
    lib().archive_entry_copy_pathname_w(entry, path.c_str());
#else
    lib().archive_entry_set_pathname(entry, path.c_str());
#endif
}

void set_entry_hardlink(archive_entry* entry, const std::filesystem::path& path) {
#ifdef _WIN32
    lib().archive_entry_copy_hardlink_w(entry, path.c_str());
#else
    lib().archive_entry_set_hardlink(entry, path.c_str());
#endif
}

// An entry's names as UTF-8, as the checks and the joins below read them, or nothing. On
// Windows libarchive keeps names wide; its narrow ones are in the system's code page,
// which cannot hold every name.
#ifdef _WIN32
std::optional<std::string> utf8_name(const wchar_t* name) {
    return name ? std::optional(utf8_text(std::filesystem::path(name))) : std::nullopt;
}
std::optional<std::string> entry_pathname(archive_entry* entry) {
    return utf8_name(lib().archive_entry_pathname_w(entry));
}
std::optional<std::string> entry_symlink(archive_entry* entry) {
    return utf8_name(lib().archive_entry_symlink_w(entry));
}
std::optional<std::string> entry_hardlink(archive_entry* entry) {
    return utf8_name(lib().archive_entry_hardlink_w(entry));
}
#else
std::optional<std::string> utf8_name(const char* name) {
    return name ? std::optional<std::string>(name) : std::nullopt;
}
std::optional<std::string> entry_pathname(archive_entry* entry) {
    return utf8_name(lib().archive_entry_pathname(entry));
}
std::optional<std::string> entry_symlink(archive_entry* entry) {
    return utf8_name(lib().archive_entry_symlink(entry));
}
std::optional<std::string> entry_hardlink(archive_entry* entry) {
    return utf8_name(lib().archive_entry_hardlink(entry));
}
#endif

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using DiskWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string archive_message(archive* handle) {
    const char* text = lib().archive_error_string(handle);
    return text ? text : "unknown archive error";
}

// A relative name whose components never climb: what may be joined under the directory.
// Windows also separates with backslashes, and a colon names a drive ("C:x", "C:\\x") or
// a stream of a file: neither belongs in a release's entry names.
#ifdef _WIN32
constexpr std::string_view separators = "/\\";
#else
constexpr std::string_view separators = "/";
#endif

bool stays_inside(std::string_view name) {
    if (name.empty() || separators.find(name.front()) != std::string_view::npos)
        return false;
#ifdef _WIN32
    if (name.find(':') != std::string_view::npos)
        return false;
#endif
    while (!name.empty()) {
        const auto slash = name.find_first_of(separators);
        if (name.substr(0, slash) == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        name.remove_prefix(slash + 1);
    }
    return true;
}

// Hands one entry's data to the pipeline, counting it against the archive's cap. Sparse
// entries come as blocks with offsets (the digest, of the file written, covers its holes as
// the zeros they read as). Stops early once a stage has failed.
Result<Ok> copy_data(archive* reader, ExtractionPipeline& pipeline, std::uint64_t& total,
                     const ZipLimits& limits) {
    while (!pipeline.failed()) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = lib().archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return Error{"cannot read the update archive: " + archive_message(reader)};
        if (size > limits.max_total_bytes - total)
            return Error{too_large_archive_text(limits.max_total_bytes)};
        total += size;
        pipeline.data(block, size, offset);
    }
    return Ok{};
}

// The disk writer's options. The guard against writing through a link checks every component
// of the whole path of each entry (about ten calls per file in a deep data folder, a fifth of
// the writing), which is needed only once the archive has put a link in the folder: the folder
// starts empty and private, so until then no component under it can be a link, and the path
// above it is the user's own. From the first link on, every entry is checked.
constexpr int unlinked_options = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE;
constexpr int linked_options = unlinked_options | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// What may be on its way to the disk at once: a few of the pipeline's pieces.
constexpr std::size_t bytes_in_flight = std::size_t{8} << 20;

} // namespace

std::string too_many_entries_text(std::uint64_t max_entries) {
    return "the update archive holds more than " + std::to_string(max_entries) + " entries";
}

std::string too_large_archive_text(std::uint64_t max_total_bytes) {
    return "the update archive unpacks to more than " + std::to_string(max_total_bytes) + " bytes";
}

Result<std::vector<std::filesystem::path>> extract_zip(const std::filesystem::path& archive_path,
                                                       const std::filesystem::path& directory,
                                                       const ZipLimits& limits) {
    auto extracted = extract_zip_with_digests(archive_path, directory, limits);
    if (!extracted)
        return Error{extracted.error()};
    std::vector<std::filesystem::path> paths;
    for (auto& file : extracted.value())
        paths.push_back(std::move(file.path));
    return paths;
}

Result<std::vector<ExtractedFile>> extract_zip_with_digests(const std::filesystem::path& archive_path,
                                                            const std::filesystem::path& directory,
                                                            const ZipLimits& limits,
                                                            const EntryJudge& judge) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    if (auto loaded = archive_library(); !loaded)
        return Error{"cannot extract the update archive: " + loaded.error()};
    ReadArchive reader(lib().archive_read_new(), lib().archive_read_free);
    DiskWriter writer(lib().archive_write_disk_new(), lib().archive_write_free);
    if (!reader || !writer)
        return Error{"cannot open the update archive: out of memory"};
    lib().archive_read_support_format_zip(reader.get());
    if (limits.package_formats) {
        lib().archive_read_support_format_tar(reader.get());
        lib().archive_read_support_filter_gzip(reader.get());
        lib().archive_read_support_filter_zstd(reader.get());
    }
    // Entry names are joined under `directory` here, so libarchive's absolute-path guard would
    // refuse every entry; absolute names are refused above it instead (stays_inside).
    lib().archive_write_disk_set_options(writer.get(), unlinked_options);
    if (open_archive_file(reader.get(), archive_path) != ARCHIVE_OK)
        return Error{"cannot open the update archive: " + archive_message(reader.get())};

    // Decompression and the judgement of entries run here; writing and the files' digests run
    // on the pipeline's threads, side by side.
    ExtractionPipeline pipeline(lib(), writer.get(), bytes_in_flight);
    std::vector<ExtractedFile> files;
    std::vector<std::size_t> digest_slots; // files[i]'s digest is the pipeline's digests[digest_slots[i]]
    std::size_t next_slot = 0;
    bool linked = false; // a symbolic link has been handed over
    // The regular files handed over so far, by name, with their digests' slots: what a hard link
    // may share.
    std::map<std::string, std::size_t> earlier_files;
    const auto file_key = [](const std::string& name) {
        return generic_utf8(path_from_utf8(name).lexically_normal());
    };
    const auto read_entries = [&]() -> Result<Ok> {
        std::uint64_t entries = 0;
        std::uint64_t total_bytes = 0;
        while (!pipeline.failed()) {
            archive_entry* entry = nullptr;
            const int status = lib().archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN)
                return Error{"cannot read the update archive: " + archive_message(reader.get())};
            if (++entries > limits.max_entries)
                return Error{too_many_entries_text(limits.max_entries)};

            const std::string name = entry_pathname(entry).value_or("");
            const auto type = lib().archive_entry_filetype(entry);
            const auto hardlink = entry_hardlink(entry);
            if (judge) {
                const auto symlink = type == AE_IFLNK ? entry_symlink(entry) : std::nullopt;
                const ArchivedEntry facts{name, static_cast<unsigned>(type),
                                          symlink ? std::optional<std::string_view>(*symlink) : std::nullopt,
                                          hardlink ? std::optional<std::string_view>(*hardlink)
                                                   : std::nullopt};
                if (auto judged = judge(facts); !judged)
                    return Error{judged.error()};
            }
            if (!stays_inside(name))
                return Error{"the update archive holds an entry outside its folder: " + name};
            if (limits.check_name) {
                if (auto judged = limits.check_name(name); !judged)
                    return Error{"the archive holds an entry it may not: " + judged.error()};
            }

            // A tar's hard link carries no file type of its own: it is the file it shares.
            std::optional<std::size_t> shared;
            if (hardlink) {
                const auto earlier = earlier_files.find(file_key(*hardlink));
                if (!stays_inside(*hardlink) || (limits.check_name && !limits.check_name(*hardlink)) ||
                    earlier == earlier_files.end())
                    return Error{"the update archive holds a hard link to no earlier file of its own: " +
                                 name};
                shared = earlier->second;
                set_entry_hardlink(entry, directory / path_from_utf8(*hardlink));
                // Data given with a link (pax allows it) would rewrite the earlier file: ignored.
                lib().archive_entry_set_size(entry, 0);
            } else if (type == AE_IFLNK) {
                const auto target = entry_symlink(entry);
                const auto parent = path_from_utf8(name).parent_path();
                // Judge the link where it will live: "a/b -> ../c" is fine, "a -> ../c" is not.
                if (!target ||
                    !stays_inside(generic_utf8((parent / path_from_utf8(*target)).lexically_normal())))
                    return Error{"the update archive holds a link out of its folder: " + name};
            } else if (type != AE_IFREG && type != AE_IFDIR) {
                return Error{"the update archive holds an entry that is neither a file nor a folder: " +
                             name};
            }

            const auto destination = directory / path_from_utf8(name);
            set_entry_pathname(entry, destination);
            const bool executable = limits.package_formats && (lib().archive_entry_perm(entry) & 0111) != 0;
            lib().archive_entry_set_perm(entry, type == AE_IFDIR || executable ? 0700 : 0600);
            // The reader reuses its entry for the next header: the writing stage gets a copy.
            archive_entry* handed = lib().archive_entry_clone(entry);
            if (!handed)
                return Error{"cannot open the update archive: out of memory"};
            const bool regular = !shared && type == AE_IFREG;
            const std::size_t slot = regular ? next_slot++ : 0;
            std::optional<int> options;
            if (type == AE_IFLNK && !shared && !linked) {
                linked = true;
                options = linked_options;
            }
            pipeline.begin_entry(handed, name,
                                 regular ? std::optional<ExtractionPipeline::DigestOf>({destination, slot})
                                         : std::nullopt,
                                 options);
            if (!shared && (lib().archive_entry_size(entry) > 0 || type == AE_IFREG)) {
                if (auto copied = copy_data(reader.get(), pipeline, total_bytes, limits); !copied)
                    return Error{copied.error()};
            }
            pipeline.end_entry();
            if (shared) {
                files.push_back({destination, {}});
                digest_slots.push_back(*shared);
            } else if (regular) {
                files.push_back({destination, {}});
                digest_slots.push_back(slot);
                earlier_files.insert_or_assign(file_key(name), slot);
            }
        }
        return Ok{};
    };
    const auto read = read_entries();
    // A stage's failure happened at an entry handed over before the reader stopped, so it
    // comes first, as it would have in one pass.
    auto outcome = pipeline.finish();
    if (outcome.error)
        return Error{*outcome.error};
    if (!read)
        return Error{read.error()};
    if (lib().archive_write_close(writer.get()) < ARCHIVE_WARN)
        return Error{"cannot extract the update archive: " + archive_message(writer.get())};
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i].digest = outcome.digests.at(digest_slots[i]);
    return files;
}

std::optional<std::filesystem::path> find_windows_installer(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        const auto extension = file.extension().string();
        if (equals_ignoring_case(extension, ".exe") || equals_ignoring_case(extension, ".msi"))
            return file;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_program(const std::vector<std::filesystem::path>& files,
                                                  std::string_view product_name) {
    for (const auto& file : files) {
        if (equals_ignoring_case(file.filename().string(), product_name))
            return file;
    }
    return std::nullopt;
}

} // namespace brambledock::delivery
