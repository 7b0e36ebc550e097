// brambledock-games-bench: installs one game package the way the program does (resumable
// download, the signature checked on the digest computed while the bytes arrive, bounded
// unpacking into place), so that bench/games/run.sh can time it and read its peak memory
// from the outside beside curl, minisign and tar doing the same one after the other.
//
//   install <games folder> <game id> <version> <url> <size> <installed size> <signature file> <public key
//   file> idle                                  (does nothing: the process's own floor)
//   hold <games folder> <url> <size> <Mo/s> <seconds>
//            one transfer under the bandwidth limit for that long; prints the bytes received
//            and the rate
//   sequence|queue <games folder> <public key file> (<id> <url> <size> <installed size>
//            <signature file>)...
//            the packages installed one after another, or all put in the download queue
//            (one transfer at a time) and waited for
//   update <games folder> <game id> <installed version> <answer file> <public key file>
//            the installed game updated along the patches of the store's answer to "package"
//            with "from" (saved in the answer file), from the first request to the switch
//
// With BRAMBLEDOCK_BENCH_PEAK_ANON naming a file, the process's peak anonymous memory (KiB,
// sampled every millisecond) is added there as a line at the end: the peak resident size counts the
// mapped game files, which an update reads and writes through mappings.
#include "bench/games/peak_anonymous_memory.h"
#include "games/downloads/download_scheduler.h"
#include "games/package_install.h"
#include "games/updates/update_offer.h"
#include "patching/patch_update.h"
#include "release/byte_text.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brambledock;

std::string base64_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto text = bytes.str();
    return release::to_base64(text);
}

int install(const std::vector<std::string>& args) {
    const games::GameFolders folders(args[1]);
    games::PackageOffer offer;
    offer.game_id = std::stoll(args[2]);
    offer.version = args[3];
    offer.url = args[4];
    offer.size = std::stoull(args[5]);
    offer.installed_size = std::stoull(args[6]);
    offer.signature = base64_of_file(args[7]);
    const auto pubkey = base64_of_file(args[8]);
    const games::TransferSettings transfer{"brambledock-games-bench",
                                           {.loopback_http = delivery::LoopbackHttp::Allowed,
                                            .allow_insecure = false,
                                            .max_bytes = std::uint64_t{1} << 34,
                                            .stall_limit = std::chrono::milliseconds(30'000)},
                                           {},
                                           nullptr};
    const games::StopFlag stop;
    std::uint64_t reports = 0;
    auto downloaded =
        games::download_package(folders, offer, transfer, stop, [&](const auto&) { ++reports; });
    if (!downloaded) {
        std::cerr << "download failed: " << downloaded.error().text << "\n";
        return 1;
    }
    const auto promise = games::verify_package(folders, offer, *downloaded, pubkey);
    if (!promise) {
        std::cerr << "verification failed: " << promise.error().text << "\n";
        return 1;
    }
    const auto installed = games::install_verified(folders, *downloaded, *promise);
    if (!installed) {
        std::cerr << "installation failed: " << installed.error().text << "\n";
        return 1;
    }
    std::cout << "installed " << installed->installed_size << " bytes in " << installed->files.size()
              << " files (" << reports << " progress reports)\n";
    return 0;
}

games::TransferSettings bench_transfer(std::shared_ptr<games::BandwidthLimit> limit = nullptr) {
    return {"brambledock-games-bench",
            {.loopback_http = delivery::LoopbackHttp::Allowed,
             .allow_insecure = false,
             .max_bytes = std::uint64_t{1} << 34,
             .stall_limit = std::chrono::milliseconds(30'000)},
            {},
            std::move(limit)};
}

int hold(const std::vector<std::string>& args) {
    const games::GameFolders folders(args[1]);
    games::PackageOffer offer;
    offer.game_id = 1;
    offer.version = "1.0.0";
    offer.url = args[2];
    offer.size = std::stoull(args[3]);
    offer.installed_size = 0;
    offer.signature = "";
    auto limit = std::make_shared<games::BandwidthLimit>();
    limit->set_bytes_per_second(static_cast<std::uint64_t>(std::stod(args[4]) * 1e6));
    const auto seconds = std::stod(args[5]);
    games::StopFlag stop;
    std::atomic<std::uint64_t> done{0};
    const auto start = std::chrono::steady_clock::now();
    std::thread timer([&stop, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop.request(games::StopRequest::Pause);
    });
    (void)games::download_package(folders, offer, bench_transfer(limit), stop,
                                  [&done](const games::Progress& progress) { done = progress.done; });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    timer.join();
    std::cout << done.load() << " " << elapsed.count() << "\n";
    return 0;
}

std::vector<games::PackageOffer> offers_of(const std::vector<std::string>& args) {
    std::vector<games::PackageOffer> offers;
    for (std::size_t i = 3; i + 5 <= args.size(); i += 5) {
        games::PackageOffer offer;
        offer.game_id = std::stoll(args[i]);
        offer.version = "1.0.0";
        offer.url = args[i + 1];
        offer.size = std::stoull(args[i + 2]);
        offer.installed_size = std::stoull(args[i + 3]);
        offer.signature = base64_of_file(args[i + 4]);
        offers.push_back(std::move(offer));
    }
    return offers;
}

int sequence(const std::vector<std::string>& args) {
    const games::GameFolders folders(args[1]);
    const auto pubkey = base64_of_file(args[2]);
    const games::StopFlag stop;
    for (const auto& offer : offers_of(args)) {
        auto downloaded = games::download_package(folders, offer, bench_transfer(), stop, nullptr);
        if (!downloaded) {
            std::cerr << "download failed: " << downloaded.error().text << "\n";
            return 1;
        }
        const auto promise = games::verify_package(folders, offer, *downloaded, pubkey);
        if (!promise || !games::install_verified(folders, *downloaded, *promise)) {
            std::cerr << "installation of " << offer.game_id << " failed\n";
            return 1;
        }
    }
    return 0;
}

int queue(const std::vector<std::string>& args) {
    games::LibrarySettings settings;
    settings.root = args[1];
    settings.transfer = bench_transfer(std::make_shared<games::BandwidthLimit>());
    settings.games_pubkey = base64_of_file(args[2]);
    auto library = std::make_shared<games::GameLibrary>(settings, nullptr);
    auto scheduler = std::make_shared<games::DownloadScheduler>(
        library, std::filesystem::path(args[1]) / "downloads.json", 1);
    scheduler->start();
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t finished = 0;
    bool failed = false;
    const auto offers = offers_of(args);
    for (const auto& offer : offers) {
        scheduler->add(offer, nullptr, [&](const games::Outcome& outcome) {
            const std::lock_guard lock(mutex);
            ++finished;
            if (outcome.status != games::OutcomeStatus::Installed) {
                std::cerr << "installation failed: " << outcome.reason << ": " << outcome.message << " "
                          << outcome.detail << "\n";
                failed = true;
            }
            ended.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return finished == offers.size(); });
    return failed ? 1 : 0;
}

int update(const std::vector<std::string>& args) {
    const games::GameFolders folders(args[1]);
    const auto game_id = std::stoll(args[2]);
    std::ifstream answer_file(args[4]);
    const auto answer = nlohmann::json::parse(answer_file, nullptr, false);
    auto offer = games::read_update_offer(game_id, args[3], answer);
    if (!offer) {
        std::cerr << "the store's answer: " << offer.error() << "\n";
        return 1;
    }
    const auto route = games::choose_update_route(*offer);
    if (route.route != games::UpdateRoute::Patches) {
        std::cerr << "the store offers no patch cheaper than the package\n";
        return 1;
    }
    const patching::PatchUpdateSettings settings{bench_transfer(), base64_of_file(args[5]), "linux-x86_64"};
    const games::StopFlag stop;
    const auto updated = patching::update_with_patches(folders, *offer, settings, stop, nullptr);
    if (!updated) {
        std::cerr << "update failed: " << updated.error().failure.text << ": "
                  << updated.error().failure.detail << "\n";
        return 1;
    }
    std::cout << "updated to " << updated->version << " with " << route.bytes << " bytes downloaded\n";
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 9 && args[0] == "install")
        return install(args);
    if (args.size() == 1 && args[0] == "idle")
        return 0;
    if (args.size() == 6 && args[0] == "hold")
        return hold(args);
    if (args.size() >= 8 && (args.size() - 3) % 5 == 0 && args[0] == "sequence")
        return sequence(args);
    if (args.size() >= 8 && (args.size() - 3) % 5 == 0 && args[0] == "queue")
        return queue(args);
    if (args.size() == 6 && args[0] == "update")
        return update(args);
    std::cerr << "usage: brambledock-games-bench install <games folder> <game id> <version> <url> <size> "
                 "<installed size> <signature file> <public key file>\n"
                 "       brambledock-games-bench idle\n"
                 "       brambledock-games-bench hold <games folder> <url> <size> <Mo/s> <seconds>\n"
                 "       brambledock-games-bench sequence|queue <games folder> <public key file> "
                 "(<id> <url> <size> <installed size> <signature file>)...\n"
                 "       brambledock-games-bench update <games folder> <game id> <installed version> "
                 "<answer file> <public key file>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char* peak_file = std::getenv("BRAMBLEDOCK_BENCH_PEAK_ANON");
    if (peak_file == nullptr) {
        return run(args);
    }
    std::optional<bench::PeakAnonymousMemory> sampler;
    sampler.emplace();
    const auto status = run(args);
    const auto kib = sampler->stop();
    std::ofstream(peak_file, std::ios::app) << kib << "\n";
    return status;
}
