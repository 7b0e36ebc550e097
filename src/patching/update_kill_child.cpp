// The host's update path as the program runs it (library, download queue, updater), in a
// process of its own so that a test can end it by SIGKILL at a named moment of an update and
// start it again. Arguments: the data folder, the store's offer (a JSON file) and the games
// key. BRAMBLEDOCK_KILL_AT="<checkpoint>:<n>" ends the process at the n-th time the update
// reaches that checkpoint. Exits 0 once the queue is empty with the offered version
// installed; 2 when the update failed, 3 when it took too long, 4 for a wrong version.
#include "games/downloads/download_scheduler.h"
#include "games/game_library.h"
#include "patching/game_updater.h"
#include "patching/update_checkpoints.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace brambledock;

std::string kill_point;
int kill_after = 1;
std::atomic<int> kill_hits{0};

void kill_at_checkpoint(std::string_view point) {
    if (point == kill_point && ++kill_hits == kill_after) {
        (void)std::raise(SIGKILL); // never returns: SIGKILL cannot be caught
    }
}

void arm_kill() {
    const char* wanted = std::getenv("BRAMBLEDOCK_KILL_AT");
    if (wanted == nullptr || *wanted == '\0') {
        return;
    }
    const std::string text = wanted;
    const auto colon = text.find(':');
    kill_point = text.substr(0, colon);
    if (colon != std::string::npos) {
        kill_after = std::stoi(text.substr(colon + 1));
    }
    patching::observe_update_checkpoints(&kill_at_checkpoint);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: update_kill_child DATA OFFER.json PUBKEY\n";
        return 64;
    }
    arm_kill();
    const std::filesystem::path data = argv[1];
    std::ifstream offer_file(argv[2]);
    const auto answer = nlohmann::json::parse(offer_file);
    const std::int64_t game_id = answer.at("id").get<std::int64_t>();
    const auto target = answer.at("version").get<std::string>();

    games::LibrarySettings settings;
    settings.root = data / "games";
    settings.games_pubkey = argv[3];
    settings.transfer.policy.max_bytes = std::uint64_t{1} << 30;
    settings.transfer.policy.loopback_http = delivery::LoopbackHttp::Allowed;
    settings.transfer.policy.stall_limit = std::chrono::milliseconds(5000);
    auto library = std::make_shared<games::GameLibrary>(
        settings, [](std::int64_t, const std::filesystem::path&, const std::filesystem::path&) -> Result<Ok> {
            return Ok{};
        });
    auto queue = std::make_shared<games::DownloadScheduler>(library, data / "downloads.json", 1);
    queue->set_updater(patching::update_starter(library, nullptr, "linux-x86_64"));
    queue->start();

    if (queue->snapshot()["items"].empty()) {
        const auto installed = games::read_record(library->folders().game(game_id));
        if (!installed) {
            std::cerr << "not installed\n";
            return 4;
        }
        if (installed->version != target) {
            auto offer = games::read_update_offer(game_id, installed->version, answer);
            if (!offer) {
                std::cerr << "offer: " << offer.error() << "\n";
                return 2;
            }
            queue->add_update(*offer, nullptr, nullptr);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto items = queue->snapshot()["items"];
        if (items.empty()) {
            break;
        }
        if (items.front()["state"] == "failed") {
            std::cerr << "update failed: " << items.front().dump() << "\n";
            std::_Exit(2);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::_Exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto installed = games::read_record(library->folders().game(game_id));
    // Threads of the transfer may still be winding down: no destructors.
    std::_Exit(installed && installed->version == target ? 0 : 4);
}
