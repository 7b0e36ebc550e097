// Minisign key and signature texts, and verification of a small message against them: the
// input is split at its first NUL into a public-key text, a signature text and the message.
#include "release/minisign.h"
#include "release/signed_version.h"
#include "update/release_verification.h"

#include <cstddef>
#include <cstdint>
#include <sodium.h>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock;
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
    auto key = release::minisign::parse_public_key(key_text);
    auto signature = release::minisign::parse_signature(signature_text);
    (void)release::minisign::read_signature(signature_text);
    if (signature) {
        (void)release::signed_version_field(signature->trusted_comment);
        (void)release::check_signed_version(signature->trusted_comment, "0.2.0",
                                            release::RequireSignedVersion::Yes);
    }
    if (key && signature) {
        const std::span bytes(reinterpret_cast<const unsigned char*>(message.data()), message.size());
        const auto whole = release::minisign::verify(key.value(), signature.value(), {bytes});
        // The legacy check made piece by piece must agree with the one over the whole message
        // (for keys of the prime-order group, which is every key minisign makes).
        if (!signature->is_prehashed() && crypto_core_ed25519_is_valid_point(key->record.public_key.data())) {
            release::minisign::StreamedVerification streamed(key.value(), signature.value());
            streamed.update(bytes.first(bytes.size() / 2));
            streamed.update(bytes.subspan(bytes.size() / 2));
            const auto pieces = streamed.finish();
            if (pieces.ok() != whole.ok() || (!pieces.ok() && pieces.error() != whole.error()))
                __builtin_trap();
        }
    }
    return 0;
}
