// Files and directories where the standard library cannot give the guarantees we need:
// private directories, exclusive creation, durable writes and atomic replacement.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>

namespace brambledock::platform {

enum class DirectoryCreated { Yes, AlreadyExisted };

// Creates `path` readable, writable and searchable by this user only (mode 0700). An
// existing entry of that name is reported, never reused, so a name chosen by someone
// else in a shared folder such as /tmp cannot be slipped under us.
Result<DirectoryCreated> create_private_directory(const std::filesystem::path& path);

// A file this process created itself (never an existing one, never through a symbolic
// link). Owns its descriptor; movable, not copyable. Closing without commit() is fine:
// the caller decides whether to remove the file.
class NewFile {
public:
    static Result<NewFile> create(const std::filesystem::path& path, std::filesystem::perms mode);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    const std::filesystem::path& path() const { return m_path; }
    Result<Ok> write(std::span<const std::byte> bytes);
    // Flushes the contents to the disk and closes the descriptor.
    Result<Ok> sync_and_close();
    // Closes the descriptor; the contents reach the disk whenever the system sees fit.
    Result<Ok> close();
    // An advisory lock on the file until it is closed (or the process ends).
    Result<Ok> lock();

private:
    NewFile(std::filesystem::path path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}
    void close_quietly();

    std::filesystem::path m_path;
    int m_descriptor = -1;
};

// Replaces `target` all or nothing: `fill` writes the new contents into a fresh file beside
// the target (same folder, so the final step is a rename on one file system); the file gets
// `mode`, is flushed, and is renamed over the target. When `fill` or any step fails the
// fresh file is removed and the target is left exactly as it was. The fresh file is locked
// while written, so that remove_abandoned_replacements() can tell it from an abandoned one.
using FileFiller = std::function<Result<Ok>(NewFile&)>;
Result<Ok> replace_file_atomically(const std::filesystem::path& target, std::filesystem::perms mode,
                                   const FileFiller& fill);

// Removes the fresh files replace_file_atomically() left beside `target` when the process
// ended while writing one: those no running process holds. Best effort.
void remove_abandoned_replacements(const std::filesystem::path& target);

} // namespace brambledock::platform
