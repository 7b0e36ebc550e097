/*
 * Decides whether a downloaded file is accepted as a release. Two Base64 settings are decoded to
 * minisign texts and parsed into a key and a signature, whose algorithm tag picks one of two ways
 * to check the file; the version in the signed comment is compared last. Both ways end in the
 * BLAKE2b-512 digest and the size of the bytes that were checked, and the first step to fail ends
 * the run with its error text.
 */
#include "delivery/signed_file.h"

#include "common/utf8.h"
#include "platform/files/mapped_file.h"
#include "platform/os/thread.h"
#include "release/content_digest.h"
#include "release/minisign.h"

#include <fstream>
#include <optional>
#include <sodium.h>
#include <system_error>
#include <thread>
#include <vector>

namespace brambledock::delivery {
namespace {

constexpr std::string_view undecodable_text =
    "The signature could not be decoded. It must be valid Base64 text and be the contents of the signature "
    "file made when the release was packaged.";

std::string failure(release::minisign::Failure failure) {
    return std::string(release::minisign::failure_text(failure));
}

Result<VerifiedFile> digest_bytes(std::span<const std::byte> bytes) {
    release::ContentDigest digest;
    digest.add(bytes);
    return VerifiedFile{digest.finish(), bytes.size()};
}

// "Ed": the signature over the whole file, which is mapped rather than read into memory.
Result<VerifiedFile> verify_legacy(const std::filesystem::path& file, const release::minisign::PublicKey& key,
                                   const release::minisign::Signature& signature) {
    auto mapped = platform::MappedFile::open_read_only(file);
    if (!mapped)
        return Error{mapped.error()};
    const auto bytes = mapped->bytes();
    // The digest and the signature each read the whole mapping: side by side they take as long
    // as the slower of the two. Without a second thread the digest simply comes after.
    std::optional<Result<VerifiedFile>> verified;
    // The lambda holds a reference to `verified` and a view into the mapping, so the thread must
    // be joined before either is read or goes away. If it cannot start, `digesting` stays
    // non-joinable, which is how the code below knows to digest on this thread.
    std::thread digesting;
    try {
        digesting = std::thread([&verified, bytes] {
            platform::name_current_thread("release-digest");
            verified.emplace(digest_bytes(bytes));
        });
    } catch (const std::system_error&) {
    }
    const std::span message(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const auto checked = release::minisign::verify(key, signature, {message});
    // Joined before the outcome of the check is looked at: returning early with a joinable
    // std::thread would end the process through std::terminate.
    if (digesting.joinable())
        digesting.join();
    else
        verified.emplace(digest_bytes(bytes));
    if (!checked)
        return Error{failure(checked.error())};
    return std::move(*verified);
}

// "ED": the signature over the file's BLAKE2b-512 digest, computed piece by piece.
Result<VerifiedFile> verify_prehashed(const std::filesystem::path& file,
                                      const release::minisign::PublicKey& key,
                                      const release::minisign::Signature& signature) {
    auto verified = digest_file(file);
    if (!verified)
        return verified;
    // The digest handed back is the very one the signature was checked against; the file is not
    // read a second time.
    if (auto checked = release::minisign::verify(key, signature, {verified->digest}); !checked)
        return Error{failure(checked.error())};
    return verified;
}

} // namespace

Result<std::string> decode_minisign_setting(std::string_view base64) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    // Room for three bytes per full group of four symbols, plus three for a partial one: 10
    // symbols give 2 * 3 + 3 = 9 bytes, where at most 7 are needed.
    std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an `end` pointer, libsodium does not count leftover symbols as a failure but reports
    // where it stopped, so `end` must be compared with the end of the text. For "%%%" it stops at
    // once: symbol 37 at offset 0.
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size()) {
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

Result<VerifiedFile> digest_file(const std::filesystem::path& file, const FilePieceSink& sink) {
    if (sodium_init() < 0)
        return Error{"cannot initialise libsodium"};
    std::ifstream input(file, std::ios::binary);
    if (!input)
        return Error{"cannot read the downloaded update " + file.string()};
    release::ContentDigest digest;
    VerifiedFile result;
    // Small enough to stay in the processor's cache while both hashes go over it.
    std::vector<char> buffer(std::size_t{64} * 1024);
    // A short last read sets eofbit and failbit yet still delivers bytes, so the count decides,
    // not the stream state: 150,000 bytes come as 65,536, 65,536 and 18,928. An empty file gives
    // no piece and gets the digest of no bytes.
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got == 0)
            break;
        digest.add(std::as_bytes(std::span(buffer.data(), got)));
        if (sink) {
            if (auto taken = sink(std::as_bytes(std::span(buffer.data(), got))); !taken)
                return Error{taken.error()};
        }
        result.size += got;
    }
    // Only badbit means a read error here; failbit is also set by reaching the end.
    if (input.bad())
        return Error{"cannot read the downloaded update " + file.string()};
    result.digest = digest.finish();
    return result;
}

Result<VerifiedFile> verify_release_file(const std::filesystem::path& file,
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

    auto verified = signature->is_prehashed() ? verify_prehashed(file, key.value(), signature.value())
                                              : verify_legacy(file, key.value(), signature.value());
    if (!verified)
        return verified;

    // Comes after the signature check, since the trusted comment proves nothing until the global
    // signature over it has held.
    if (auto version = release::check_signed_version(signature->trusted_comment, signed_by.announced_version,
                                                     signed_by.require_signed_version);
        !version)
        return Error{version.error()};
    return verified;
}

} // namespace brambledock::delivery
