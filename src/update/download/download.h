// Download of a release file with progress events, into a private temporary directory.
#pragma once

#include "common/result.h"
#include "platform/files/folder_lock.h"
#include "update/pending_update.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace brambledock::update {

struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Finished;
    std::optional<std::uint64_t> content_length; // Started
    std::uint64_t chunk_length = 0;              // Progress

    bool operator==(const DownloadEvent&) const = default;
};

// {"event": "Started", "data": {"contentLength": n|null}}, {"event": "Progress", "data":
// {"chunkLength": n}}, {"event": "Finished"}.
nlohmann::ordered_json download_event_json(const DownloadEvent& event);

// Receives the events in order, on the downloading thread. It should not throw; whatever it
// throws is dropped, since a lost event must never fail a download.
using DownloadEventSink = std::function<void(const DownloadEvent&)>;

// A downloaded release: its private directory and the file in it. Movable, not copyable.
// The directory goes away with this object unless keep() was called (an installation keeps
// it, as the installer may still be reading from it). While the object lives the directory
// is locked, so that a program starting meanwhile does not take it for a leftover.
class ReleaseFile {
public:
    ReleaseFile(std::filesystem::path directory, std::filesystem::path file, std::uint64_t size,
                std::optional<platform::FolderLock> lock = std::nullopt)
        : m_directory(std::move(directory)), m_file(std::move(file)), m_size(size), m_lock(std::move(lock)) {}
    ReleaseFile(ReleaseFile&& other) noexcept;
    ReleaseFile& operator=(ReleaseFile&& other) noexcept;
    ReleaseFile(const ReleaseFile&) = delete;
    ReleaseFile& operator=(const ReleaseFile&) = delete;
    ~ReleaseFile();

    const std::filesystem::path& directory() const { return m_directory; }
    const std::filesystem::path& file() const { return m_file; }
    std::uint64_t size() const { return m_size; }
    void keep() const { m_keep = true; }
    bool kept() const { return m_keep; }
    // The release has replaced the program and is needed no more: its directory goes now.
    void installed() const;
    void set_size(std::uint64_t size) { m_size = size; }

private:
    void remove();

    std::filesystem::path m_directory;
    std::filesystem::path m_file;
    std::uint64_t m_size = 0;
    std::optional<platform::FolderLock> m_lock;
    mutable bool m_keep = false;
};

// Removes the "<product>-*-updater-*" directories under `temp_root` that no running program
// holds: what a download cut short by the end of the program left behind. Best effort.
void remove_leftover_release_directories(const std::filesystem::path& temp_root,
                                         std::string_view product_name);

struct DownloadLimits {
    std::filesystem::path temp_root; // the user's temporary directory
    std::uint64_t max_bytes = 0;     // larger bodies are refused
};

// GETs the update's download URL (Accept: application/octet-stream unless the update's headers
// name one) and streams the body to "<product>-<version>-installer" in a fresh private directory.
// Events: Started before the first piece, Progress per piece, Finished after the last; a body
// without data yields only Finished. Fails, with no event, on a status outside 200 to 299.
Result<ReleaseFile> download_release(const PendingUpdate& update, std::string_view user_agent,
                                     const DownloadLimits& limits, const DownloadEventSink& on_event);

std::string status_failure_text(long status, std::string_view reason);
std::string too_large_text(std::uint64_t max_bytes);

} // namespace brambledock::update
