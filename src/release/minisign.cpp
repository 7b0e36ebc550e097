#include "release/minisign.h"

#include <cstring>
#include <new>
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
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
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
    if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != Size)
        return std::nullopt;
    std::array<unsigned char, Size> bytes{};
    std::memcpy(bytes.data(), buffer.data(), Size);
    return bytes;
}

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
    const auto invalid = [](std::string detail) {
        return Error{SignatureFormatError{Failure::InvalidEncoding, std::move(detail)}};
    };
    const auto lines = split_lines(text);
    if (lines.size() != 4)
        return invalid("expected 4 lines, found " + std::to_string(lines.size()));
    if (!lines[0].starts_with(untrusted_prefix))
        return invalid("the first line must start with \"untrusted comment: \"");
    const auto record = decode_record<SignatureRecord>(lines[1]);
    if (!record)
        return invalid("the second line must be the Base64 of 74 bytes");
    if (!lines[2].starts_with(trusted_prefix))
        return invalid("the third line must start with \"trusted comment: \"");
    const auto global = decode_exact<signature_size>(lines[3]);
    if (!global)
        return invalid("the fourth line must be the Base64 of 64 bytes");
    // Checked last: a text that is not well-formed is an encoding fault, whatever its tag.
    if (record->algorithm != ed25519_algorithm && record->algorithm != ed25519_prehashed_algorithm)
        return Error{SignatureFormatError{Failure::UnsupportedAlgorithm, "unknown signature algorithm"}};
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
    if (sodium_init() < 0)
        return Error{Failure::InvalidSignature};
    if (key.record.key_id != signature.record.key_id)
        return Error{Failure::UnexpectedKeyId};
    return Ok{};
}

// The global signature covers the record's signature followed by the trusted comment.
Result<Ok, Failure> check_global_signature(const PublicKey& key, const Signature& signature) {
    std::vector<unsigned char> global_message(signature.record.signature.begin(),
                                              signature.record.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.record.public_key.data()) != 0)
        return Error{Failure::InvalidSignature};
    return Ok{};
}

// Ed25519's group equation [S]B = R + [k]A, k = SHA-512(R || A || message) mod L, as libsodium
// checks it, from the finished hash. Its preconditions are libsodium's too: S below the group
// order L, A a valid point (here: of the prime-order group), R not of small order, which with
// A in the prime-order group leaves only the identity to refuse.
bool group_equation_holds(const std::array<unsigned char, signature_size>& signature,
                          const std::array<unsigned char, public_key_size>& key,
                          const std::array<unsigned char, crypto_hash_sha512_BYTES>& hash) {
    const unsigned char* r = signature.data();
    const unsigned char* s = signature.data() + 32;
    // S is canonical when reducing it modulo L leaves it as it is.
    std::array<unsigned char, 64> wide{};
    std::memcpy(wide.data(), s, 32);
    std::array<unsigned char, 32> reduced{};
    crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
    if (sodium_memcmp(reduced.data(), s, 32) != 0)
        return false;
    if (crypto_core_ed25519_is_valid_point(key.data()) != 1)
        return false;

    std::array<unsigned char, 32> k{};
    crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
    std::array<unsigned char, 32> s_b{};
    std::array<unsigned char, 32> k_a{};
    std::array<unsigned char, 32> expected_r{};
    // Each fails only on a zero scalar or an identity result, which no genuine signature gives.
    if (crypto_scalarmult_ed25519_base_noclamp(s_b.data(), s) != 0 ||
        crypto_scalarmult_ed25519_noclamp(k_a.data(), k.data(), key.data()) != 0 ||
        crypto_core_ed25519_sub(expected_r.data(), s_b.data(), k_a.data()) != 0)
        return false;
    constexpr std::array<unsigned char, 32> identity = {1};
    if (sodium_memcmp(expected_r.data(), identity.data(), 32) == 0)
        return false;
    return sodium_memcmp(expected_r.data(), r, 32) == 0;
}

} // namespace

Result<Ok, Failure> verify(const PublicKey& key, const Signature& signature, SignedMessage message) {
    if (auto same_key = check_key_id(key, signature); !same_key)
        return same_key;
    if (signature.is_prehashed() && message.bytes.size() != prehash_size)
        return Error{Failure::InvalidSignature};
    if (crypto_sign_verify_detached(signature.record.signature.data(), message.bytes.data(),
                                    message.bytes.size(), key.record.public_key.data()) != 0)
        return Error{Failure::InvalidSignature};
    return check_global_signature(key, signature);
}

namespace {

crypto_hash_sha512_state& sha512_state(std::array<unsigned char, 256>& storage) {
    static_assert(sizeof(crypto_hash_sha512_state) <= 256 && alignof(crypto_hash_sha512_state) <= 16);
    return *reinterpret_cast<crypto_hash_sha512_state*>(storage.data());
}

} // namespace

StreamedVerification::StreamedVerification(const PublicKey& key, const Signature& signature)
    : m_key(key), m_signature(signature) {
    auto& state = *new (m_state.data()) crypto_hash_sha512_state{};
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, signature.record.signature.data(), 32);
    crypto_hash_sha512_update(&state, key.record.public_key.data(), public_key_size);
}

void StreamedVerification::update(std::span<const unsigned char> piece) {
    crypto_hash_sha512_update(&sha512_state(m_state), piece.data(), piece.size());
}

Result<Ok, Failure> StreamedVerification::finish() {
    if (auto same_key = check_key_id(m_key, m_signature); !same_key)
        return same_key;
    // A prehashed signature covers a digest, never the message itself.
    if (m_signature.is_prehashed())
        return Error{Failure::InvalidSignature};
    std::array<unsigned char, crypto_hash_sha512_BYTES> hash{};
    crypto_hash_sha512_final(&sha512_state(m_state), hash.data());
    if (!group_equation_holds(m_signature.record.signature, m_key.record.public_key, hash))
        return Error{Failure::InvalidSignature};
    return check_global_signature(m_key, m_signature);
}

} // namespace brambledock::release::minisign
