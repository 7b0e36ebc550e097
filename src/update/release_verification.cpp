/*
 * Checks a downloaded release against its minisign signature and returns the file's size and
 * BLAKE2b digest. Key and signature arrive as Base64 of minisign text, and both are decoded and
 * parsed before the file is opened, so a malformed one fails without any reading. The file is then
 * streamed once through digest_file, which can hand each piece to a sink; a legacy signature is
 * checked that way during the same pass. The version comparison comes last, after the signature
 * has passed.
 */
#include "update/release_verification.h"

#include "common/utf8.h"
#include "release/minisign.h"

#include <fstream>
#include <optional>
#include <sodium.h>
#include <vector>

namespace brambledock::update {
namespace {

constexpr std::string_view undecodable_text =
    "The signature could not be decoded. It must be valid Base64 text and be the contents of the signature "
    "file made when the release was packaged.";

std::string failure(release::minisign::Failure failure) {
    return std::string(release::minisign::failure_text(failure));
}

} // namespace

Result<std::string> decode_minisign_setting(std::string_view base64) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    // Four symbols decode to three bytes, and the extra three cover an incomplete last group: 10
    // symbols get 9 bytes and need at most 7. Empty input still gets a real buffer.
    std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at a foreign symbol without reporting failure for it,
    // so the position reached must be compared with the end of the input as well.
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size()) {
        // A stop inside the text names the symbol: "QU*C" gives 42 at offset 2. A stop at the very
        // end, as for "QUI" without its "=", leaves no symbol to name, hence the second message.
        const auto offset = end ? static_cast<std::size_t>(end - base64.data()) : 0;
        if (offset < base64.size())
            return Error{"Invalid Base64 text: unexpected symbol " +
                         std::to_string(static_cast<unsigned char>(base64[offset])) + " at offset " +
                         std::to_string(offset)};
        return Error{"Invalid Base64 text: invalid length or padding"};
    }
    std::string text(reinterpret_cast<const char*>(bytes.data()), length);
    if (!is_valid_utf8(text))
        return Error{std::string(undecodable_text)};
    return text;
}

Result<VerifiedRelease> digest_file(const std::filesystem::path& file, const FilePieceSink& sink) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    std::ifstream input(file, std::ios::binary);
    if (!input)
        return Error{"cannot read the downloaded update " + file.string()};
    crypto_generichash_state state;
    VerifiedRelease result;
    if (crypto_generichash_init(&state, nullptr, 0, result.digest.size()) != 0)
        return Error{"cannot start a BLAKE2b digest"};
    // Small enough to stay in the processor's cache while both hashes go over it.
    std::vector<char> buffer(std::size_t{64} * 1024);
    // The last read usually falls short and sets the stream's fail state, yet gcount still reports
    // its bytes, so they are hashed before the loop condition is tested again. A file of 100,000
    // bytes comes as 65,536 and then 34,464; one of exactly 65,536 needs a second read that gets
    // 0.
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got == 0)
            break;
        if (crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got) !=
            0)
            return Error{"cannot compute a BLAKE2b digest"};
        if (sink) {
            if (auto taken = sink(std::as_bytes(std::span(buffer.data(), got))); !taken)
                return Error{taken.error()};
        }
        result.size += got;
    }
    // End of file also ends the loop, so a real read error has to be told apart here; otherwise
    // the digest of a partly read file would be returned as a success.
    if (input.bad())
        return Error{"cannot read the downloaded update " + file.string()};
    if (crypto_generichash_final(&state, result.digest.data(), result.digest.size()) != 0)
        return Error{"cannot compute a BLAKE2b digest"};
    return result;
}

Result<VerifiedRelease> verify_release_file(const std::filesystem::path& file,
                                            const ReleaseSignature& signed_by) {
    auto key_text = decode_minisign_setting(signed_by.pubkey);
    if (!key_text)
        return Error{key_text.error()};
    auto signature_text = decode_minisign_setting(signed_by.signature);
    if (!signature_text)
        return Error{signature_text.error()};
    auto key = release::minisign::parse_public_key(key_text.value());
    if (!key)
        return Error{failure(key.error())};
    auto signature = release::minisign::parse_signature(signature_text.value());
    if (!signature)
        return Error{failure(signature.error())};

    // One pass over the file with one small buffer: BLAKE2b for the installation's proof and,
    // for a legacy signature, the SHA-512 that Ed25519 takes over the whole file.
    std::optional<release::minisign::StreamedVerification> legacy;
    // Stays empty for a prehashed signature, and digest_file then skips the sink.
    FilePieceSink also_verify;
    if (!signature->is_prehashed()) {
        legacy.emplace(key.value(), signature.value());
        also_verify = [&legacy](std::span<const std::byte> piece) -> Result<Ok> {
            legacy->update({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()});
            return Ok{};
        };
    }
    auto digest = digest_file(file, also_verify);
    if (!digest)
        return Error{digest.error()};
    const VerifiedRelease verified = digest.value();
    // A prehashed minisign signature signs the BLAKE2b digest of the file, so the digest just
    // computed is the message to verify.
    auto checked = legacy ? legacy->finish()
                          : release::minisign::verify(key.value(), signature.value(), {verified.digest});
    if (!checked)
        return Error{failure(checked.error())};

    if (auto version = release::check_signed_version(signature->trusted_comment, signed_by.announced_version,
                                                     signed_by.require_signed_version);
        !version)
        return Error{version.error()};
    return verified;
}

} // namespace brambledock::update
