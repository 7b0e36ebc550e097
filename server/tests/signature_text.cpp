/*
 * Builds minisign-style text from fixed filler bytes, so equal arguments give equal text.
 */
#include "server/tests/signature_text.h"

#include "release/byte_text.h"

namespace brambledock::store::testing {

std::string base64(std::string_view bytes) {
    return release::to_base64(bytes);
}

std::string well_formed_signature_text(std::string_view trusted_comment, std::string_view algorithm) {
    // With a two-byte tag the first blob is 2 + 8 + 64 = 74 bytes.
    return "untrusted comment: signature from minisign secret key\n" +
           base64(std::string(algorithm) + std::string(8, 'k') + std::string(64, 's')) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(std::string(64, 'g')) + "\n";
}

} // namespace brambledock::store::testing
