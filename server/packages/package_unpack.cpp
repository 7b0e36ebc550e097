/*
 * Reads a package entry by entry in archive order, has admit_archive_entry() judge each header
 * against the entries before it, then makes the folder, lists the link, copies a hard link's
 * target or writes the data. The digest and size are gathered while the bytes are written, so no
 * file is read back. `earlier` and file_index span the whole loop, so what a link may refer to
 * depends on the order of entries. The first failure ends the work and leaves what was already
 * unpacked in `into`.
 */
#include "server/packages/package_unpack.h"

#include "common/utf8_path.h"
#include "release/archive_entry_check.h"
#include "release/content_digest.h"

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <map>
#include <memory>

namespace brambledock::store {

namespace {

namespace fs = std::filesystem;
using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// libarchive answers null when it has set no error text, and a std::string must not be built from
// null.
std::string archive_text(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

// Writes the entry's data to `path`, answering its digest and size.
Result<UnpackedFile> write_entry(archive* reader, const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Error("cannot write " + path.string());
    }
    UnpackedFile file;
    release::ContentDigest digest;
    while (true) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // Failed and fatal statuses lie below ARCHIVE_WARN; a mere warning still delivers its
        // block, so the loop goes on.
        if (status < ARCHIVE_WARN) {
            return Error("the package's data cannot be read: " + archive_text(reader));
        }
        // Blocks must follow each other without a gap. After one block of 4096 bytes file.size is
        // 4096, so a next block at offset 8192 means a hole and is refused; written on regardless,
        // its bytes would land in the wrong place.
        if (static_cast<std::uint64_t>(offset) != file.size) {
            return Error("the package holds a sparse file, which the program does not install: " +
                         path.string());
        }
        const std::span bytes(static_cast<const std::byte*>(block), size);
        digest.add(bytes);
        out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
        file.size += size;
    }
    // Closing flushes the last buffered bytes, so a full disk shows in the check below; the
    // destructor would hide it.
    out.close();
    if (!out) {
        return Error("cannot write " + path.string());
    }
    file.digest = digest.finish_hex();
    return file;
}

} // namespace

Result<UnpackedPackage> unpack_package(const fs::path& archive_path, const fs::path& into) {
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
        return Error("the package " + archive_path.string() +
                     " is not a readable archive: " + archive_text(reader.get()));
    }
    std::error_code error;
    // create_directory() also answers false, without an error, for a folder that already exists,
    // so the answer is tested and not `error`.
    if (!fs::create_directory(into, error)) {
        return Error("cannot make the folder " + into.string());
    }
    UnpackedPackage package;
    std::map<std::string, std::size_t> file_index;
    // The judgement the program makes while it installs: names, clashes, and where each link
    // leads, followed through the links before it.
    release::EarlierEntries earlier;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status < ARCHIVE_WARN) {
            return Error("the package " + archive_path.string() +
                         " is not a readable archive: " + archive_text(reader.get()));
        }
        // These pointers belong to the entry, which libarchive reuses at the next header: they
        // hold for this pass only.
        const char* raw = archive_entry_pathname(entry);
        const char* symlink = archive_entry_symlink(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        release::ArchiveEntryFacts facts{raw ? raw : "", archive_entry_filetype(entry), std::nullopt,
                                         std::nullopt};
        if (symlink) {
            facts.symlink = symlink;
        }
        if (hardlink) {
            facts.hardlink = hardlink;
        }
        auto admitted = release::admit_archive_entry(facts, earlier);
        if (!admitted) {
            return Error("the package holds " + admitted.error().detail);
        }
        const auto& name = admitted->name;
        const auto path = into / path_from_utf8(name);
        if (admitted->type == release::EntryType::Folder) {
            fs::create_directories(path, error);
            continue;
        }
        fs::create_directories(path.parent_path(), error);
        if (admitted->type == release::EntryType::Symlink) {
            package.links.push_back({name, symlink});
            continue;
        }
        // One execute bit of owner, group or others is enough: 0755 & 0111 is 0111, 0644 & 0111 is
        // 0.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (admitted->hardlink) {
            const auto& target = *admitted->hardlink;
            // A copy, not a reference, since the push_back below may move the vector's elements.
            // It brings the target's size and digest along, so nothing is hashed again.
            auto file = package.files[file_index.at(target)];
            fs::copy_file(into / path_from_utf8(target), path, error);
            if (error) {
                return Error("cannot write " + path.string());
            }
            file.path = name;
            file.executable = executable;
            file.recorded = false;
            file_index.emplace(name, package.files.size());
            package.files.push_back(std::move(file));
            continue;
        }
        auto file = write_entry(reader.get(), path);
        if (!file) {
            return Error(file.error());
        }
        file->path = name;
        file->executable = executable;
        // The size before the push_back is the index the new file gets; a later hard link finds it
        // by this name.
        file_index.emplace(name, package.files.size());
        package.files.push_back(std::move(file).value());
    }
    return package;
}

} // namespace brambledock::store
