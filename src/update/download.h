// Download of a release file with progress events, into a private temporary directory.
#pragma once

#include "common/result.h"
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
// it, as the installer may still be reading from it).
class ReleaseFile {
public:
    ReleaseFile(std::filesystem::path directory, std::filesystem::path file, std::uint64_t size)
        : m_directory(std::move(directory)), m_file(std::move(file)), m_size(size) {}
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

private:
    void remove();

    std::filesystem::path m_directory;
    std::filesystem::path m_file;
    std::uint64_t m_size = 0;
    mutable bool m_keep = false;
};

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
