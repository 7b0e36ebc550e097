/*
 * Fetches a release over HTTP into a private, locked directory and reports its progress as events.
 * download_release sets up the directory, its lock and the file, then http_get drives a
 * FileReceiver, which checks the response head and writes each body piece; a refusal is left in
 * its failure field and read once the request returns. A ReleaseFile owns the directory from then
 * on, and its destructor deletes it unless it was kept. remove_leftover_release_directories clears
 * matching directories whose lock can be taken.
 */
#include "update/download/download.h"

#include "platform/files/files.h"
#include "update/delivery_names.h"

#include <system_error>

namespace brambledock::update {
namespace {

void deliver(const DownloadEventSink& sink, const DownloadEvent& event) {
    // A download may run without a listener: an empty sink is skipped before the call.
    if (!sink)
        return;
    try {
        sink(event);
    } catch (...) {
        // An event that cannot be delivered is dropped; the download goes on.
    }
}

// Streams the body into the release file and reports each piece.
class FileReceiver final : public ResponseReceiver {
public:
    FileReceiver(platform::NewFile& file, std::uint64_t max_bytes, const DownloadEventSink& sink)
        : m_file(file), m_max_bytes(max_bytes), m_sink(sink) {}

    // Set whenever a callback here returns Flow::Stop. http_get does not report such a stop as an
    // error of its own, so the caller has to look here as well.
    std::optional<std::string> failure;
    // Bytes written so far; never above m_max_bytes, as on_body tests a piece before adding it.
    std::uint64_t received = 0;

    Flow on_head(const ResponseHead& head) override {
        if (head.status < 200 || head.status > 299) {
            failure = status_failure_text(head.status, head.reason);
            return Flow::Stop;
        }
        // Refuse at once what is announced too large, rather than after writing the limit's worth.
        if (head.content_length && *head.content_length > m_max_bytes) {
            failure = too_large_text(m_max_bytes);
            return Flow::Stop;
        }
        m_content_length = head.content_length;
        return Flow::Continue;
    }

    Flow on_body(std::span<const std::byte> piece) override {
        // Subtracting keeps the test from wrapping, since received is never above the limit. With
        // a limit of 1000 and 900 received, a piece of 100 passes and one of 101 is refused before
        // any of it is written. This is the bound that holds for a body sent without a length.
        if (piece.size() > m_max_bytes - received) {
            failure = too_large_text(m_max_bytes);
            return Flow::Stop;
        }
        if (!m_started) {
            m_started = true;
            deliver(m_sink, {DownloadEvent::Kind::Started, m_content_length, 0});
        }
        // Progress follows the write, so a piece that could not be stored is never reported.
        if (auto written = m_file.write(piece); !written) {
            failure = written.error();
            return Flow::Stop;
        }
        received += piece.size();
        deliver(m_sink, {DownloadEvent::Kind::Progress, std::nullopt, piece.size()});
        return Flow::Continue;
    }

private:
    platform::NewFile& m_file;
    std::uint64_t m_max_bytes;
    // Held by reference, like the file: both must outlive the receiver, which is a local of
    // download_release.
    const DownloadEventSink& m_sink;
    std::optional<std::uint64_t> m_content_length;
    bool m_started = false;
};

} // namespace

nlohmann::ordered_json download_event_json(const DownloadEvent& event) {
    switch (event.kind) {
    case DownloadEvent::Kind::Started:
        // nlohmann reads a braced list of pairs that start with a string as an object. An unknown
        // length becomes an explicit null, so the contentLength key is present either way.
        return {{"event", "Started"},
                {"data",
                 {{"contentLength", event.content_length ? nlohmann::ordered_json(*event.content_length)
                                                         : nlohmann::ordered_json()}}}};
    case DownloadEvent::Kind::Progress:
        return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEvent::Kind::Finished:
        break;
    }
    return {{"event", "Finished"}};
}

std::string status_failure_text(long status, std::string_view reason) {
    // The backticks are part of the text. An empty reason adds no trailing space: 404 alone ends
    // in "status: 404`".
    auto text = "`Download request failed with status: " + std::to_string(status);
    if (!reason.empty())
        text += " " + std::string(reason);
    return text + "`";
}

std::string too_large_text(std::uint64_t max_bytes) {
    return "The update file is larger than the largest download this program accepts (" +
           std::to_string(max_bytes) + " bytes)";
}

ReleaseFile::ReleaseFile(ReleaseFile&& other) noexcept
    : m_directory(std::move(other.m_directory)), m_file(std::move(other.m_file)), m_size(other.m_size),
      m_lock(std::move(other.m_lock)), m_keep(other.m_keep) {
    // A moved-from path has no guaranteed value, so it is emptied by hand: an empty directory is
    // what tells remove() that this object owns nothing.
    other.m_directory.clear();
}

ReleaseFile& ReleaseFile::operator=(ReleaseFile&& other) noexcept {
    // Without this test, assigning an object to itself would delete its own directory.
    if (this != &other) {
        // The old directory goes first, while its path and lock are still in place.
        remove();
        m_directory = std::move(other.m_directory);
        m_file = std::move(other.m_file);
        m_size = other.m_size;
        m_lock = std::move(other.m_lock);
        m_keep = other.m_keep;
        other.m_directory.clear();
    }
    return *this;
}

ReleaseFile::~ReleaseFile() {
    remove();
}

void ReleaseFile::installed() const {
    // Marked as kept first, so the destructor makes no second attempt; errors of the deletion here
    // are dropped.
    m_keep = true;
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void remove_leftover_release_directories(const std::filesystem::path& temp_root,
                                         std::string_view product_name) {
    const std::string prefix = std::string(product_name) + "-";
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(temp_root, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto name = entry->path().filename().string();
        // For the product "BrambleDock", "BrambleDock-0.2.0-updater-aB3dE9" passes both tests,
        // while "BrambleDock-notes" fails the second.
        if (!name.starts_with(prefix) || name.find("-updater-") == std::string::npos)
            continue;
        std::error_code ignored;
        // is_directory follows links, so a link to a folder would pass it; the second test keeps
        // links out.
        if (!entry->is_directory(ignored) || entry->is_symlink(ignored))
            continue;
        // Held by a running program (its download or installation): not a leftover. One we
        // cannot open is another user's, or not ours to judge.
        if (auto lock = platform::FolderLock::try_hold(entry->path()))
            std::filesystem::remove_all(entry->path(), ignored);
    }
}

// A second call does nothing, as the path is emptied at the end. A kept directory is forgotten
// here but stays on disk.
void ReleaseFile::remove() {
    if (!m_keep && !m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    m_directory.clear();
}

Result<ReleaseFile> download_release(const PendingUpdate& update, std::string_view user_agent,
                                     const DownloadLimits& limits, const DownloadEventSink& on_event) {
    // Checked before anything is created, so refused headers leave nothing to clean up.
    if (auto valid = validate_headers(update.headers); !valid)
        return Error{valid.error()};

    auto directory = create_updater_directory(limits.temp_root, update.product_name, update.version);
    if (!directory)
        return Error{directory.error()};
    auto lock = platform::FolderLock::hold(directory.value());
    if (!lock) {
        // No ReleaseFile owns the directory yet, so it is removed by hand.
        std::error_code ignored;
        std::filesystem::remove_all(directory.value(), ignored);
        return Error{lock.error()};
    }
    // Owns the directory from here on: every failure below removes it.
    ReleaseFile release(directory.value(),
                        directory.value() / (update.product_name + "-" + update.version + "-installer"), 0,
                        std::move(lock).value());

    auto created = platform::NewFile::create(release.file(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write);
    if (!created)
        return Error{created.error()};
    // Declared after release, so on an early return it is destroyed first, before the directory it
    // lies in is deleted.
    platform::NewFile file = std::move(created).value();

    const HttpRequest request{
        .url = update.download_url,
        .headers = with_default_accept(update.headers, "application/octet-stream"),
        .user_agent = std::string(user_agent),
        .timeout = update.timeout,
        .stall_limit = update.stall_limit,
        .proxy = update.proxy,
        .tls = update.tls,
        .large_body = true,
    };
    FileReceiver receiver(file, limits.max_bytes, on_event);
    if (auto sent = http_get(request, receiver); !sent)
        return Error{sent.error()};
    if (receiver.failure)
        return Error{*receiver.failure};
    // An error that shows only at closing still fails the download, before Finished is sent.
    if (auto closed = file.close(); !closed)
        return Error{closed.error()};

    deliver(on_event, {DownloadEvent::Kind::Finished, std::nullopt, 0});
    // The size was 0 until now; it is the count of bytes written, not the length the server
    // announced.
    release.set_size(receiver.received);
    return release;
}

} // namespace brambledock::update
