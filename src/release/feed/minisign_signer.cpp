/*
 * Reads a password-less minisign secret key from text, then signs messages with it and writes out
 * the matching public key. parse_secret_key checks length, markers, checksum and key halves in
 * that order and returns just the key id and the 64 key bytes, which sign and public_key_text use
 * without checking them again. Both writers fill a record struct, copy its bytes and put them as
 * Base64 between comment lines.
 */
#include "release/feed/minisign_signer.h"

#include "release/byte_text.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <vector>

namespace brambledock::release::minisign {
namespace {

constexpr std::size_t secret_record_size = 158;
// Comes to 54, so the key id lies at 54, the key at 62 and the checksum at 126, and the record
// ends at 126 + 32 = 158.
constexpr std::size_t key_offset = 2 + 2 + 2 + 32 + 8 + 8;

std::string base64_of(const unsigned char* bytes, std::size_t size) {
    return to_base64(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

} // namespace

Result<SecretKey> parse_secret_key(std::string_view text) {
    const auto newline = text.find('\n');
    if (!text.starts_with("untrusted comment: ") || newline == std::string_view::npos)
        return Error{std::string("not a minisign secret key: the first line must be an untrusted comment")};
    auto line = text.substr(newline + 1);
    // The final newline may be missing: find then gives npos and substr takes the rest. Text after
    // the second line is not looked at.
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::array<unsigned char, secret_record_size + 3> record{};
    std::size_t length = 0;
    // Given an end pointer, libsodium reports no error for characters left over after the Base64,
    // so the comparison with the line's end below is what refuses them.
    const char* end = nullptr;
    if (sodium_base642bin(record.data(), record.size(), line.data(), line.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size() || length != secret_record_size)
        return Error{
            std::string("not a minisign secret key: the second line must be the Base64 of 158 bytes")};
    if (record[0] != 'E' || record[1] != 'd' || record[4] != 'B' || record[5] != '2')
        return Error{std::string("not a minisign Ed25519 secret key")};
    if (record[2] != 0 || record[3] != 0)
        return Error{std::string("the secret key is protected by a password; the store signs unattended and "
                                 "needs one made with `minisign -G -W`")};
    SecretKey key;
    std::memcpy(key.key_id.data(), record.data() + key_offset, key.key_id.size());
    std::memcpy(key.secret_key.data(), record.data() + key_offset + key_id_size, key.secret_key.size());
    const unsigned char* stored_checksum = record.data() + key_offset + key_id_size + key.secret_key.size();
    // minisign leaves the checksum zero on keys without password; any other value must match.
    if (!std::all_of(stored_checksum, stored_checksum + 32, [](unsigned char byte) { return byte == 0; })) {
        std::array<unsigned char, 32> checksum{};
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, checksum.size());
        // The pieces must be hashed in this order. The key derivation fields between the algorithm
        // bytes and the id are not covered.
        crypto_generichash_update(&state, record.data(), 2);
        crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
        crypto_generichash_update(&state, key.secret_key.data(), key.secret_key.size());
        crypto_generichash_final(&state, checksum.data(), checksum.size());
        if (std::memcmp(checksum.data(), stored_checksum, checksum.size()) != 0)
            return Error{std::string("the secret key's checksum does not match: the file is damaged")};
    }
    // The second half of libsodium's secret key is the public key; it must belong to the seed.
    std::array<unsigned char, public_key_size> public_key{};
    crypto_sign_ed25519_sk_to_pk(public_key.data(), key.secret_key.data());
    std::array<unsigned char, 64> rebuilt{};
    std::array<unsigned char, public_key_size> rebuilt_public{};
    // Reads just the first 32 bytes, as the seed. The rebuilt key starts with that same seed, so a
    // difference below can only lie in the public half.
    crypto_sign_seed_keypair(rebuilt_public.data(), rebuilt.data(), key.secret_key.data());
    if (rebuilt != key.secret_key)
        return Error{std::string("the secret key is damaged: its two halves do not belong together")};
    return key;
}

std::string sign(const SecretKey& key, std::string_view message, std::string_view trusted_comment) {
    // The Ed25519 signature is made over this 64-byte BLAKE2b hash instead of the message, which
    // is what the prehashed marker in the record tells a verifier.
    std::array<unsigned char, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    SignatureRecord record{ed25519_prehashed_algorithm, key.key_id, {}};
    crypto_sign_detached(record.signature.data(), nullptr, digest.data(), digest.size(),
                         key.secret_key.data());
    // The second signature covers the first one's bytes followed by the comment, which ties the
    // two together. The "trusted comment: " label and the newline are not part of it.
    std::vector<unsigned char> global_message(record.signature.begin(), record.signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<unsigned char, signature_size> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         key.secret_key.data());
    std::array<unsigned char, sizeof(SignatureRecord)> bytes{};
    // The struct's memory is the encoded form, so its field order and size must stay as they are.
    std::memcpy(bytes.data(), &record, bytes.size());
    return "untrusted comment: signature from the store's timestamp key\n" +
           base64_of(bytes.data(), bytes.size()) + "\ntrusted comment: " + std::string(trusted_comment) +
           "\n" + base64_of(global.data(), global.size()) + "\n";
}

std::string public_key_text(const SecretKey& key) {
    PublicKeyRecord record{ed25519_algorithm, key.key_id, {}};
    crypto_sign_ed25519_sk_to_pk(record.public_key.data(), key.secret_key.data());
    std::array<unsigned char, sizeof(PublicKeyRecord)> bytes{};
    std::memcpy(bytes.data(), &record, bytes.size());
    std::array<unsigned char, key_id_size> id_big_endian{};
    // The comment line shows the id from last byte to first: 01 02 03 04 05 06 07 08 prints as
    // 0807060504030201. The record keeps the stored order.
    std::reverse_copy(key.key_id.begin(), key.key_id.end(), id_big_endian.begin());
    return "untrusted comment: minisign public key " + to_hex(id_big_endian) + "\n" +
           base64_of(bytes.data(), bytes.size()) + "\n";
}

} // namespace brambledock::release::minisign
