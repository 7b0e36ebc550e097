/*
 * Turns the text of minisign keys and signatures into fixed-layout records and checks a signature
 * against a key with libsodium. Both parsers split the text into lines, test the comment prefixes
 * and decode Base64 of one exact length into a record, so a value that parses has the right shape
 * but nothing is proven about it yet. verify() then compares key ids, checks the signature over
 * the message and last the one over the trusted comment. The first step that fails ends the work
 * and decides which Failure the caller gets.
 */
#include "release/minisign.h"

#include <cstring>
#include <optional>
#include <sodium.h>
#include <vector>

namespace brambledock::release::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Lines without their terminator ("\n", or "\r\n" from files that passed through Windows);
// a last line without terminator counts, trailing empty lines do not.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the characters behind `text` and are valid only as long as those are.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // With "a\nb\n" the second pass leaves `text` empty, which ends the loop without adding an
        // empty third line.
        text.remove_prefix(end + 1);
    }
    // Only empty lines at the end go; one in the middle stays and counts towards the number of
    // lines the parsers expect.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Base64 of exactly `size` bytes, or nothing.
template <std::size_t Size>
std::optional<std::array<unsigned char, Size>> decode_exact(std::string_view text) {
    std::array<unsigned char, Size + 3> buffer{}; // room to notice a longer payload
    std::size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, decoding stops at a blank or other foreign character. Because
    // `end` is passed, libsodium reports that place instead of failing, so the comparison with the
    // end of the text is what refuses trailing characters. For a Size of 64, a payload of 65 to 67
    // bytes fits the buffer and fails on `length`; a longer one fails in the call.
    if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != Size)
        return std::nullopt;
    std::array<unsigned char, Size> bytes{};
    std::memcpy(bytes.data(), buffer.data(), Size);
    return bytes;
}

// Copying raw bytes onto a Record works because the records hold nothing but unsigned char arrays:
// there is no padding or byte order, and field order is the order in the text. A new field changes
// the format, which the static_asserts on the sizes catch.
template <class Record> std::optional<Record> decode_record(std::string_view text) {
    auto bytes = decode_exact<sizeof(Record)>(text);
    if (!bytes)
        return std::nullopt;
    Record record{};
    std::memcpy(&record, bytes->data(), sizeof(Record));
    return record;
}

} // namespace

std::string_view failure_text(Failure failure) {
    switch (failure) {
    case Failure::InvalidEncoding:
        return "Invalid encoding in minisign data";
    case Failure::UnexpectedAlgorithm:
        return "Unexpected signature algorithm";
    case Failure::UnsupportedAlgorithm:
        return "This signature algorithm is not supported by this implementation";
    case Failure::UnexpectedKeyId:
        return "The signature was created with a different key than the one provided";
    case Failure::InvalidSignature:
        return "The signature verification failed";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new Failure has no case.
    return "The signature verification failed";
}

Result<PublicKey, Failure> parse_public_key(std::string_view text) {
    const auto lines = split_lines(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
        return Error{Failure::InvalidEncoding};
    const auto record = decode_record<PublicKeyRecord>(lines[1]);
    if (!record)
        return Error{Failure::InvalidEncoding};
    // A key is always plain Ed25519; the prehash tag belongs on signatures only.
    if (record->algorithm == ed25519_prehashed_algorithm)
        return Error{Failure::UnexpectedAlgorithm};
    if (record->algorithm != ed25519_algorithm)
        return Error{Failure::UnsupportedAlgorithm};
    return PublicKey{*record};
}

Result<Signature, SignatureFormatError> read_signature(std::string_view text) {
    // Faults of layout share one Failure and differ only in `detail`, which parse_signature()
    // drops.
    const auto invalid = [](std::string detail) {
        return Error{SignatureFormatError{Failure::InvalidEncoding, std::move(detail)}};
    };
    const auto lines = split_lines(text);
    // Has to come first, since the checks below index lines[0] to lines[3] without looking at the
    // size again.
    if (lines.size() != 4)
        return invalid("expected 4 lines, found " + std::to_string(lines.size()));
    if (!lines[0].starts_with(untrusted_prefix))
        return invalid("the first line must start with \"untrusted comment: \"");
    const auto record = decode_record<SignatureRecord>(lines[1]);
    if (!record)
        return invalid("the second line must be the Base64 of 74 bytes");
    if (!lines[2].starts_with(trusted_prefix))
        return invalid("the third line must start with \"trusted comment: \"");
    // The global signature is 64 bare bytes, 88 Base64 characters, with no algorithm tag or key id
    // before it.
    const auto global = decode_exact<signature_size>(lines[3]);
    if (!global)
        return invalid("the fourth line must be the Base64 of 64 bytes");
    // Checked last: a text that is not well-formed is an encoding fault, whatever its tag.
    if (record->algorithm != ed25519_algorithm && record->algorithm != ed25519_prehashed_algorithm)
        return Error{SignatureFormatError{Failure::UnsupportedAlgorithm, "unknown signature algorithm"}};
    // The comment is copied without its prefix, because the global signature covers only the text
    // after it.
    return Signature{*record, std::string(lines[2].substr(trusted_prefix.size())), *global};
}

Result<Signature, Failure> parse_signature(std::string_view text) {
    auto signature = read_signature(text);
    if (!signature)
        return Error{signature.error().failure};
    return std::move(signature).value();
}

namespace {

Result<Ok, Failure> check_key_id(const PublicKey& key, const Signature& signature) {
    // sodium_init() gives 0 the first time and 1 once the library is ready, so calling it for each
    // verification is fine and only a negative result is a failure.
    if (sodium_init() < 0)
        return Error{Failure::InvalidSignature};
    // Neither signature covers the key id. A match proves nothing by itself; a mismatch lets a
    // wrong key be reported as such.
    if (key.record.key_id != signature.record.key_id)
        return Error{Failure::UnexpectedKeyId};
    return Ok{};
}

// The global signature covers the record's signature followed by the trusted comment.
Result<Ok, Failure> check_global_signature(const PublicKey& key, const Signature& signature) {
    // libsodium wants the message in one piece: the 64 signature bytes, then the comment, with
    // nothing between them. An empty comment leaves just the 64 bytes.
    std::vector<unsigned char> global_message(signature.record.signature.begin(),
                                              signature.record.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.record.public_key.data()) != 0)
        return Error{Failure::InvalidSignature};
    return Ok{};
}

} // namespace

Result<Ok, Failure> verify(const PublicKey& key, const Signature& signature, SignedMessage message) {
    // Goes first because it also initialises libsodium for the checks below.
    if (auto same_key = check_key_id(key, signature); !same_key)
        return same_key;
    // A digest has exactly 64 bytes, so another length means the caller passed something else,
    // such as the file itself. Plain signatures take a message of any length.
    if (signature.is_prehashed() && message.bytes.size() != prehash_size)
        return Error{Failure::InvalidSignature};
    if (crypto_sign_verify_detached(signature.record.signature.data(), message.bytes.data(),
                                    message.bytes.size(), key.record.public_key.data()) != 0)
        return Error{Failure::InvalidSignature};
    // Until this succeeds, `trusted_comment` is just text that was parsed, so callers should not
    // act on it before verify() returns Ok.
    return check_global_signature(key, signature);
}

} // namespace brambledock::release::minisign
