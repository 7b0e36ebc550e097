// brambledock-games-bench: installs one game package the way the program does (resumable
// download, the signature checked on the digest computed while the bytes arrive, bounded
// unpacking into place), so that bench/games/run.sh can time it and read its peak memory
// from the outside beside curl, minisign and tar doing the same one after the other.
//
//   install <games folder> <game id> <version> <url> <size> <installed size> <signature file> <public key
//   file> idle                                  (does nothing: the process's own floor)
#include "games/package_install.h"
#include "release/byte_text.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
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

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 9 && args[0] == "install")
        return install(args);
    if (args.size() == 1 && args[0] == "idle")
        return 0;
    std::cerr << "usage: brambledock-games-bench install <games folder> <game id> <version> <url> <size> "
                 "<installed size> <signature file> <public key file>\n"
                 "       brambledock-games-bench idle\n";
    return 2;
}
