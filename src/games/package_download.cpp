/*
 * Downloads a game package into a partial file that a later call can resume. A small state file
 * beside it ties the bytes to the offer's version and signature; when these differ, the download
 * starts over. download_package hashes the bytes already there, asks for the rest with a Range
 * request, and hands the answer to PackageReceiver, which checks the head, then writes and hashes
 * each piece. A pause or a network failure keeps the partial file, while a cancel, a disk failure
 * or a package of the wrong size removes it. The digest is returned with the file, not compared
 * here with the signature.
 */
#include "games/package_download.h"

#include "games/background_hash.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace brambledock::games {

namespace {

using Json = nlohmann::json;

// Builds the bare value for PackageReceiver, whose member named failure hides the free function of
// that name inside the class.
GameFailure failure_value(FailureKind kind, std::string text) {
    return GameFailure{kind, std::move(text)};
}
using Clock = ProgressMeter::Clock;

// What the partial file holds: the offer's version and signature (another one starts over)
// and the server's ETag, sent back as If-Range.
struct PartialState {
    std::string version;
    std::string signature;
    std::string etag;
    std::uint64_t size = 0;
};

// A missing and a damaged state file give the same answer, nothing, so the caller starts over in
// both cases.
std::optional<PartialState> read_state(const GameFolders& folders, std::int64_t id) {
    std::ifstream in(folders.partial_state(id), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const auto json = Json::parse(text.str());
        // The size alone may be absent and then reads as 0; without any of the other three the
        // state is refused.
        return PartialState{json.at("version").get<std::string>(), json.at("signature").get<std::string>(),
                            json.at("etag").get<std::string>(), json.value("size", std::uint64_t{0})};
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

bool write_state(const GameFolders& folders, std::int64_t id, const PartialState& state) {
    std::ofstream out(folders.partial_state(id), std::ios::binary | std::ios::trunc);
    out << Json{{"version", state.version},
                {"signature", state.signature},
                {"etag", state.etag},
                {"size", state.size}}
               .dump();
    // Closing before the test makes a failure to write the last buffered bytes count.
    out.close();
    return static_cast<bool>(out);
}

std::optional<std::string> header_value(const delivery::HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        // Header names are compared without regard to case, so "etag" matches "ETag". The casts
        // are needed because std::tolower is undefined for negative char values. The first match
        // wins.
        if (header.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), header.name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return header.value;
        }
    }
    return std::nullopt;
}

// "bytes 1000-1999/2000" starts at 1000.
std::optional<std::uint64_t> range_start(std::string_view content_range) {
    constexpr std::string_view unit = "bytes ";
    if (!content_range.starts_with(unit)) {
        return std::nullopt;
    }
    content_range.remove_prefix(unit.size());
    std::uint64_t start = 0;
    const auto [end, error] =
        std::from_chars(content_range.data(), content_range.data() + content_range.size(), start);
    if (error != std::errc() || end == content_range.data() + content_range.size() || *end != '-') {
        return std::nullopt;
    }
    return start;
}

// The text tells the player the download was deleted, and download_package removes the partial
// file when the receiver ends with this kind of failure.
Error<GameFailure> disk_failure() {
    return failure(FailureKind::Disk, "Écriture impossible dans le dossier des jeux (disque plein ?) : le "
                                      "téléchargement a été supprimé");
}

// Writes the body after the bytes already there, hashing everything the file holds.
class PackageReceiver final : public delivery::ResponseReceiver {
public:
    PackageReceiver(const GameFolders& folders, const PackageOffer& offer, PartialState& state,
                    std::uint64_t have, const StopFlag& stop, const ProgressSink& sink, BandwidthLimit* limit)
        : m_folders(folders), m_offer(offer), m_state(state), m_have(have), m_stop(stop), m_sink(sink),
          m_limit(limit), m_meter(have, offer.size, Clock::now()) {}

    std::optional<GameFailure> failure;
    bool stopped = false;

    // Has to run before the transfer, so that the digest covers the file from its first byte: with
    // 600 bytes on disk and 400 to come, these 600 go in first. A file that cannot be opened or
    // ends early leaves a remainder and is an error.
    Result<Ok> hash_existing() {
        if (m_have == 0) {
            return Ok{};
        }
        std::ifstream in(m_folders.partial_package(m_offer.game_id), std::ios::binary);
        std::vector<char> buffer(std::size_t{1} << 16);
        std::uint64_t left = m_have;
        while (left > 0 && in) {
            in.read(buffer.data(),
                    static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), left)));
            const auto got = static_cast<std::size_t>(in.gcount());
            m_hash.update(std::as_bytes(std::span(buffer.data(), got)));
            left -= got;
        }
        if (left != 0) {
            return Error("the partial download cannot be read");
        }
        return Ok{};
    }

    [[nodiscard]] std::uint64_t have() const { return m_have; }

    // Closes the file and takes the digest of the bytes held so far. It is also called where the
    // digest is thrown away, because Windows does not let a file be removed while it is open here.
    delivery::VerifiedFile finish() {
        m_out.close();
        delivery::VerifiedFile digest;
        digest.size = m_have;
        digest.digest = m_hash.finish();
        return digest;
    }

    // Decides from the status whether the body continues the file, replaces it or is refused, and
    // opens the file to match. Nothing on disk is touched until the answer has been accepted.
    delivery::Flow on_head(const delivery::ResponseHead& head) override {
        if (m_stop.load() != StopRequest::None) {
            stopped = true;
            return delivery::Flow::Stop;
        }
        // The partial file is kept: it is tied to the version and signature, not to the address,
        // so a new offer with a fresh address can resume it.
        if (head.status == 403) {
            failure = failure_value(FailureKind::Expired, "L'adresse de téléchargement a expiré");
            return delivery::Flow::Stop;
        }
        if (head.status == 206) {
            const auto start = range_start(header_value(head.headers, "Content-Range").value_or(""));
            // Bytes from another position would be appended in the wrong place, so a missing or
            // unreadable range is refused like a wrong one.
            if (!start || *start != m_have) {
                failure =
                    failure_value(FailureKind::Network, "Le serveur a répondu une autre partie du fichier");
                return delivery::Flow::Stop;
            }
        } else if (head.status == 200) {
            m_have = 0; // the whole file again: what we had is not part of it
            // Count, hash and meter go back to zero together. If the hash kept the earlier bytes,
            // the digest would describe a file that is not on disk.
            m_hash.restart();
            m_meter = ProgressMeter(0, m_offer.size, Clock::now());
        } else {
            failure = failure_value(FailureKind::Network, "Le serveur a refusé le téléchargement (" +
                                                              std::to_string(head.status) + ")");
            return delivery::Flow::Stop;
        }
        // The tag of this answer replaces the earlier one, even by an empty one, so a later
        // If-Range speaks of the bytes now being written.
        m_state.etag = header_value(head.headers, "ETag").value_or("");
        // A count of 0 empties the file, which also drops the old bytes after a 200; otherwise new
        // bytes go after those already there.
        const auto mode = std::ios::binary | (m_have == 0 ? std::ios::trunc : std::ios::app);
        m_out.open(m_folders.partial_package(m_offer.game_id), mode);
        // The state is written before the first piece of the body, so an interrupted transfer
        // leaves bytes that the next call can recognise.
        if (!m_out || !write_state(m_folders, m_offer.game_id, m_state)) {
            failure = disk_failure().value;
            return delivery::Flow::Stop;
        }
        return delivery::Flow::Continue;
    }

    delivery::Flow on_body(std::span<const std::byte> piece) override {
        if (m_stop.load() != StopRequest::None) {
            stopped = true;
            return delivery::Flow::Stop;
        }
        // Holding the piece back holds the socket: the server slows down to the limit.
        if (m_limit && !m_limit->take(piece.size(), m_stop.token())) {
            stopped = true;
            return delivery::Flow::Stop;
        }
        // The count never exceeds the announced size, so the subtraction cannot wrap. With 1000
        // announced and 900 there, a piece of 150 is refused before any of it is written.
        if (piece.size() > m_offer.size - m_have) {
            failure = failure_value(FailureKind::Package, "Le paquet est plus grand que la taille annoncée");
            return delivery::Flow::Stop;
        }
        m_out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        if (!m_out) {
            failure = disk_failure().value;
            return delivery::Flow::Stop;
        }
        m_hash.update(piece);
        m_have += piece.size();
        // The meter takes in each piece but decides when a report is due, and the sink may be
        // empty.
        if (m_meter.add(piece.size(), Clock::now()) && m_sink) {
            m_sink(m_meter.progress());
        }
        return delivery::Flow::Continue;
    }

    [[nodiscard]] bool flushed() {
        // Flushing brings out a write error that is still hidden in the buffer, before the result
        // is judged.
        m_out.flush();
        return static_cast<bool>(m_out);
    }

private:
    // The references point to arguments and locals of download_package, which outlive the
    // receiver. The state is shared with it: its ETag is set here when the head arrives.
    const GameFolders& m_folders;
    const PackageOffer& m_offer;
    PartialState& m_state;
    std::uint64_t m_have;
    const StopFlag& m_stop;
    const ProgressSink& m_sink;
    BandwidthLimit* m_limit;
    ProgressMeter m_meter;
    std::ofstream m_out;
    BackgroundHash m_hash; // the digest goes along on a thread of its own while we write
};

} // namespace

// The id comes from the caller, not from the answer. A missing key or a value of the wrong type
// ends in the error at the bottom instead of an exception.
Result<PackageOffer> read_package_offer(std::int64_t game_id, const Json& answer) {
    try {
        PackageOffer offer;
        offer.game_id = game_id;
        offer.version = answer.at("version").get<std::string>();
        offer.size = answer.at("size").get<std::uint64_t>();
        offer.installed_size = answer.at("installed_size").get<std::uint64_t>();
        offer.signature = answer.at("signature").get<std::string>();
        offer.url = answer.at("url").get<std::string>();
        // A size of 0 would leave nothing to download, and an empty signature nothing to tie a
        // partial file to.
        if (offer.size == 0 || offer.url.empty() || offer.signature.empty()) {
            return Error("the package offer is incomplete");
        }
        return offer;
    } catch (const Json::exception&) {
        return Error("the package offer needs version, size, installed_size, signature and url");
    }
}

// How many bytes can be resumed for this very offer. A file larger than the offer cannot be its
// beginning and counts as 0, as does a missing one.
std::uint64_t partial_bytes(const GameFolders& folders, const PackageOffer& offer) {
    const auto state = read_state(folders, offer.game_id);
    if (!state || state->version != offer.version || state->signature != offer.signature) {
        return 0;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(folders.partial_package(offer.game_id), error);
    return error || size > offer.size ? 0 : size;
}

// Needs both the state and the package file. The bytes received come from the file's real size,
// not from the state, which is written only once per answer.
std::optional<PausedDownload> paused_download(const GameFolders& folders, std::int64_t game_id) {
    const auto state = read_state(folders, game_id);
    std::error_code error;
    const auto size = std::filesystem::file_size(folders.partial_package(game_id), error);
    if (!state || error) {
        return std::nullopt;
    }
    return PausedDownload{game_id, state->version, size, state->size};
}

// Errors are ignored, so it can be called when either file or both are absent.
void remove_partial(const GameFolders& folders, std::int64_t game_id) {
    std::error_code ignored;
    std::filesystem::remove(folders.partial_package(game_id), ignored);
    std::filesystem::remove(folders.partial_state(game_id), ignored);
}

GameResult<DownloadedPackage> download_package(const GameFolders& folders, const PackageOffer& offer,
                                               const TransferSettings& settings, const StopFlag& stop,
                                               const ProgressSink& on_progress) {
    const auto& policy = settings.policy;
    // Address and size are checked before a folder is made or a partial file touched.
    if (auto allowed = delivery::check_transport(offer.url, policy); !allowed) {
        return failure(FailureKind::Network, "Adresse de téléchargement refusée : https requis");
    }
    if (delivery::exceeds_size_cap(offer.size, policy)) {
        return failure(FailureKind::Package, "Le paquet dépasse la plus grande taille acceptée");
    }
    std::error_code error;
    std::filesystem::create_directories(folders.partial(), error);
    if (error) {
        return disk_failure();
    }
    auto have = partial_bytes(folders, offer);
    PartialState state{offer.version, offer.signature, "", offer.size};
    if (have == 0) {
        // Clears what belongs to another offer. When bytes are kept instead, their ETag is taken
        // over for If-Range.
        remove_partial(folders, offer.game_id);
    } else if (const auto known = read_state(folders, offer.game_id)) {
        state.etag = known->etag;
    }
    PackageReceiver receiver(folders, offer, state, have, stop, on_progress, settings.limit.get());
    if (auto hashed = receiver.hash_existing(); !hashed) {
        remove_partial(folders, offer.game_id);
        return failure(FailureKind::Disk, "Le téléchargement partiel est illisible : il a été supprimé");
    }
    // With the whole file already there, no request is made: the hash of the existing bytes is
    // enough for the result.
    if (have < offer.size) {
        delivery::HttpRequest request{
            .url = offer.url,
            .headers = {{"Accept", "application/octet-stream"}},
            .user_agent = settings.user_agent,
            .timeout = std::nullopt,
            .stall_limit = policy.stall_limit,
            .proxy = std::nullopt,
            .tls = settings.tls,
            .large_body = true,
            .stop = stop.token(),
        };
        // If the file has changed on the server, If-Range makes it answer 200 with the whole file
        // instead of 206, and the receiver starts over. Without a known tag the range is asked for
        // alone.
        if (have > 0) {
            request.headers.push_back({"Range", "bytes=" + std::to_string(have) + "-"});
            if (!state.etag.empty()) {
                request.headers.push_back({"If-Range", state.etag});
            }
        }
        // No body may be longer than the package announced (and, under the signed games feed,
        // listed): the transport cuts one announced or grown past it, mid-body included.
        auto capped = policy;
        // A policy limit of 0 means none, so the offer's size stands alone; otherwise the smaller
        // counts, 1000 against an offer of 600 giving 600. On a resumed transfer this allows more
        // than the remainder, which on_body limits.
        capped.max_bytes = policy.max_bytes == 0 ? offer.size : std::min(policy.max_bytes, offer.size);
        const auto sent = delivery::fetch(request, receiver, capped);
        const bool flushed = receiver.flushed();
        // Stopped by the player: the transfer either ended at our word or was cut short by it.
        if (receiver.stopped || (!sent && stop.load() != StopRequest::None)) {
            receiver.finish();
            if (stop.load() == StopRequest::Cancel) {
                remove_partial(folders, offer.game_id);
                return failure(FailureKind::Cancelled, "Installation annulée");
            }
            return failure(FailureKind::Paused, "Téléchargement en pause");
        }
        if (receiver.failure || !flushed) {
            receiver.finish();
            // The receiver's own reason comes before the transport's, since it knows why it
            // stopped. When only the flush failed there is none, and the disk is named.
            const auto why = receiver.failure.value_or(disk_failure().value);
            if (why.kind == FailureKind::Disk || why.kind == FailureKind::Package) {
                remove_partial(folders, offer.game_id);
            }
            return Error(why);
        }
        if (!sent) {
            receiver.finish();
            if (sent.error().kind == delivery::TransportError::TooLarge) {
                remove_partial(folders, offer.game_id);
                return failure(FailureKind::Package, "Le paquet est plus grand que la taille annoncée");
            }
            if (sent.error().kind == delivery::TransportError::Stalled) {
                return failure(FailureKind::Stall, "Le serveur n'envoie plus rien depuis " +
                                                       std::to_string(policy.stall_limit.count() / 1000) +
                                                       " s");
            }
            // The transport's text names the address, whose signature is not for the screen.
            return failure(FailureKind::Network, "Connexion au serveur perdue");
        }
    }
    auto digest = receiver.finish();
    // A body that ended early without a transport error is caught here. The partial file stays, so
    // the next call asks for the missing rest.
    if (digest.size != offer.size) {
        return failure(FailureKind::Network, "Le téléchargement s'est arrêté avant la fin du fichier");
    }
    return DownloadedPackage{folders.partial_package(offer.game_id), digest};
}

} // namespace brambledock::games
