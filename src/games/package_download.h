// Downloading a game package into "<games>/.partial/", resumable: what arrived stays there
// after a pause, a lost connection or the end of the program, and the next attempt asks
// only for the rest (Range, with If-Range so that a changed file starts over). The bytes
// are hashed as they arrive, so a prehashed signature can be checked without reading the
// file again.
#pragma once

#include "delivery/signed_file.h"
#include "delivery/transport_policy.h"
#include "games/bandwidth/bandwidth_limit.h"
#include "games/game_failure.h"
#include "games/game_folders.h"
#include "games/progress_meter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>

namespace brambledock::games {

// The store's answer to "package", as the page hands it over. Nothing of it is believed
// beyond the transfer: what the package promises comes from its verified signature.
struct PackageOffer {
    std::int64_t game_id = 0;
    std::string version;
    std::uint64_t size = 0;
    std::uint64_t installed_size = 0;
    std::string signature; // Base64 of the .minisig text
    std::string url;
};

Result<PackageOffer> read_package_offer(std::int64_t game_id, const nlohmann::json& answer);

enum class StopRequest { None, Pause, Cancel };

// What the player asked of a running download. Asking ends the transfer at once, also while
// the server sends nothing, rather than at the next piece that arrives.
class StopFlag {
public:
    void request(StopRequest why) {
        m_why = why;
        m_source.request_stop();
    }
    [[nodiscard]] StopRequest load() const { return m_why.load(); }
    [[nodiscard]] std::stop_token token() const { return m_source.get_token(); }

private:
    std::atomic<StopRequest> m_why{StopRequest::None};
    std::stop_source m_source;
};

struct TransferSettings {
    std::string user_agent;
    delivery::TransportPolicy policy; // its size cap is the build's largest download
    delivery::TlsChecks tls;
    std::shared_ptr<BandwidthLimit> limit; // shared by every game transfer; none: no limit
};

using ProgressSink = std::function<void(const Progress&)>;

struct DownloadedPackage {
    std::filesystem::path file;
    delivery::VerifiedFile digest; // BLAKE2b-512 of the whole file
};

// The bytes already downloaded for this offer (0 when none, or when they belong to another
// version or signature).
std::uint64_t partial_bytes(const GameFolders& folders, const PackageOffer& offer);

// Downloads (or completes) the package. Paused: the partial file stays; cancelled, larger
// than announced, or a disk that is full: it is removed. Expired: the address is no longer
// valid, the page should ask for a fresh one and try again.
GameResult<DownloadedPackage> download_package(const GameFolders& folders, const PackageOffer& offer,
                                               const TransferSettings& settings, const StopFlag& stop,
                                               const ProgressSink& on_progress);

// A download left for later (paused, or cut short by the end of the program).
struct PausedDownload {
    std::int64_t game_id = 0;
    std::string version;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};
std::optional<PausedDownload> paused_download(const GameFolders& folders, std::int64_t game_id);

// Removes the partial package and what is known of it.
void remove_partial(const GameFolders& folders, std::int64_t game_id);

} // namespace brambledock::games
