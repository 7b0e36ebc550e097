// Minisign key and signature texts, and verification of a small message against them: the
// input is split at its first NUL into a public-key text, a signature text and the message.
#include "update/minisign.h"
#include "update/release_verification.h"
#include "update/signed_version.h"

#include <cstddef>
#include <cstdint>
#include <sodium.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::update;
    if (sodium_init() < 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto first = text.find('\0');
    const auto key_text = text.substr(0, first);
    const auto rest = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    const auto second = rest.find('\0');
    const auto signature_text = rest.substr(0, second);
    const auto message = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    (void)decode_minisign_setting(key_text);
    auto key = minisign::parse_public_key(key_text);
    auto signature = minisign::parse_signature(signature_text);
    (void)minisign::read_signature(signature_text);
    if (signature) {
        (void)signed_version_field(signature->trusted_comment);
        (void)check_signed_version(signature->trusted_comment, "0.2.0", RequireSignedVersion::Yes);
    }
    if (key && signature)
        (void)minisign::verify(key.value(), signature.value(),
                               {{reinterpret_cast<const unsigned char*>(message.data()), message.size()}});
    return 0;
}
