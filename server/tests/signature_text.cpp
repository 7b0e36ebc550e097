#include "server/tests/signature_text.h"

#include <sodium.h>

namespace brambledock::store::testing {

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating NUL
    return out;
}

std::string well_formed_signature_text(std::string_view trusted_comment, std::string_view algorithm) {
    return "untrusted comment: signature from minisign secret key\n" +
           base64(std::string(algorithm) + std::string(8, 'k') + std::string(64, 's')) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(std::string(64, 'g')) + "\n";
}

} // namespace brambledock::store::testing
