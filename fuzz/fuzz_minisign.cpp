// Minisign key and signature texts, and verification of a small message against them: the
// input is split at its first NUL into a public-key text, a signature text and the message.
#include "common/utf8.h"
#include "delivery/signed_file.h"
#include "release/byte_text.h"
#include "release/minisign.h"
#include "release/signed_version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sodium.h>
#include <span>
#include <string>

namespace {

// The updater's check of `message` written to a file: over the file mapped, for a legacy
// signature. Made in a private folder for this input, removed after.
std::optional<brambledock::Result<brambledock::delivery::VerifiedFile>>
verify_as_a_file(std::string_view key_text, std::string_view signature_text, std::string_view message) {
    using namespace brambledock;
    std::error_code ignored;
    std::string pattern =
        (std::filesystem::temp_directory_path(ignored) / "brambledock-fuzz-minisign-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    const std::filesystem::path folder(pattern);
    const auto file = folder / "release";
    std::ofstream(file, std::ios::binary).write(message.data(), static_cast<std::streamsize>(message.size()));
    auto verified =
        delivery::verify_release_file(file, {release::to_base64(key_text), release::to_base64(signature_text),
                                             "", release::RequireSignedVersion::No});
    std::filesystem::remove_all(folder, ignored);
    return verified;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock;
    using namespace brambledock::delivery;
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
        // The updater's check of a legacy signature over the mapped file must agree with the
        // check of the message in memory. (Its settings are Base64 of UTF-8 texts, and it checks
        // the signed version after the signature, so only a failed signature is compared.)
        if (!signature->is_prehashed() && is_valid_utf8(key_text) && is_valid_utf8(signature_text)) {
            if (const auto through_file = verify_as_a_file(key_text, signature_text, message)) {
                const auto& by_file = *through_file;
                if (!whole.ok()) {
                    if (by_file.ok() || by_file.error() != release::minisign::failure_text(whole.error()))
                        __builtin_trap();
                } else if (!by_file.ok() && by_file.error().starts_with("The signature")) {
                    __builtin_trap();
                }
            }
        }
    }
    return 0;
}
