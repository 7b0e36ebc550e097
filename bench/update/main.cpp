// brambledock-update-bench: runs the updater's download on real files so that bench/update/run.sh
// can measure it from the outside, exactly like the tool it is compared with (verification has
// its own command, verify.cpp).
//
//   download <url> <temporary directory>
//   serve <directory> <port file>        (a loopback HTTP server for the download figures)
#include "update/download/download.h"

#include <fstream>
#include <httplib.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace brambledock;

int download(const std::string& url, const std::string& temp_root) {
    update::PendingUpdate release;
    release.version = "0.2.0";
    release.product_name = "BrambleDock";
    release.download_url = url;
    std::uint64_t events = 0;
    auto file = update::download_release(release, "brambledock-update-bench", {temp_root, 1ULL << 34},
                                         [&](const update::DownloadEvent&) { ++events; });
    if (!file) {
        std::cerr << "download failed: " << file.error() << "\n";
        return 1;
    }
    std::cout << "downloaded " << file->size() << " bytes in " << events << " events\n";
    return 0; // the release file's directory goes with `file`
}

int serve(const std::string& directory, const std::string& port_file) {
    httplib::Server server;
    // Streams files in pieces, so the server's own memory stays small too.
    server.Get(R"(/([A-Za-z0-9._-]+))", [&](const httplib::Request& request, httplib::Response& response) {
        const auto path = directory + "/" + request.matches[1].str();
        auto input = std::make_shared<std::ifstream>(path, std::ios::binary | std::ios::ate);
        if (!*input) {
            response.status = 404;
            return;
        }
        const auto size = static_cast<std::size_t>(input->tellg());
        input->seekg(0);
        response.set_content_provider(
            size, "application/octet-stream",
            [input](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min<std::size_t>(length, std::size_t{256} * 1024));
                input->seekg(static_cast<std::streamoff>(offset));
                input->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                return sink.write(buffer.data(), static_cast<std::size_t>(input->gcount()));
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    std::ofstream(port_file) << port << "\n";
    server.listen_after_bind();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "download")
        return download(args[1], args[2]);
    if (args.size() == 3 && args[0] == "serve")
        return serve(args[1], args[2]);
    std::cerr << "usage: brambledock-update-bench download <url> <temporary directory>\n"
                 "       brambledock-update-bench serve <directory> <port file>\n";
    return 2;
}
