// brambledock-verify-bench: the updater's verification of a release file on real files, so that
// bench/update/run.sh can measure it from the outside exactly like `minisign -V`. A program of its
// own, linked with what verification needs and nothing else (no HTTP or TLS library), so that
// its peak memory is the verification's and not that of libraries it never calls.
//
//   brambledock-verify-bench <file> <signature file> <public key file> <version>
#include "delivery/signed_file.h"
#include "release/byte_text.h"

#include <fstream>
#include <iostream>
#include <sodium.h>
#include <sstream>
#include <string>

namespace {

using namespace brambledock;

std::string base64_of_file(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream contents;
    contents << input.rdbuf();
    const auto bytes = contents.str();
    return release::to_base64(bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: brambledock-verify-bench <file> <signature> <public key> <version>\n";
        return 2;
    }
    if (sodium_init() < 0)
        return 1;
    const auto pubkey_setting = base64_of_file(argv[3]);
    const auto signature_setting = base64_of_file(argv[2]);
    auto verified = delivery::verify_release_file(
        argv[1], {pubkey_setting, signature_setting, argv[4], release::RequireSignedVersion::Yes});
    if (!verified) {
        std::cerr << "verification failed: " << verified.error() << "\n";
        return 1;
    }
    std::cout << "verified " << verified->size << " bytes\n";
    return 0;
}
