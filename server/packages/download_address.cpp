/*
 * Makes and checks signed download addresses. download_secret() supplies the key and
 * download_address_path() signs a grant with it; when an address comes back,
 * read_presented_address() parses its query and address_is_valid() computes the signature again
 * and compares. Both directions build the signed bytes with signed_text(), so any change to that
 * text invalidates the addresses already handed out.
 */
#include "server/packages/download_address.h"

#include "release/byte_text.h"
#include "server/http/http_text.h"

#include <array>
#include <sodium.h>

namespace brambledock::store {

namespace {

// The key of the row in server_secrets. Under another name a new secret would be made, and
// addresses signed with the old one would no longer match.
constexpr const char* secret_name = "download-addresses";

// Every member that the address binds, in a form where no two grants give the same text.
std::string signed_text(const DownloadGrant& grant, std::int64_t user_id, std::int64_t expires_at) {
    return std::string(grant.patch ? "brambledock game patch download\n" : "brambledock game download\n") +
           std::to_string(user_id) + "\n" + std::to_string(grant.package_id) + "\n" + grant.file_digest +
           "\n" + std::to_string(expires_at);
}

// Uses the init, update and final calls because they accept a key of any length, whereas
// libsodium's one-shot function expects a key of fixed size.
std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac(std::string_view secret,
                                                            const std::string& text) {
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_auth_hmacsha256_final(&state, out.data());
    return out;
}

} // namespace

// When no row exists, it stores a fresh secret and calls itself; that second call finds the
// committed row and returns from the first branch.
std::string download_secret(Database& database) {
    {
        auto query = database.query("SELECT secret FROM server_secrets WHERE name = ?", secret_name);
        if (query.next()) {
            std::string secret(download_secret_bytes, '\0');
            std::size_t length = 0;
            const auto text = query.text_view(0);
            // With no ignored characters and no end pointer, sodium_hex2bin fails on anything but
            // hex digits. Shorter text still decodes, which is why the length is checked as well.
            if (sodium_hex2bin(reinterpret_cast<unsigned char*>(secret.data()), secret.size(), text.data(),
                               text.size(), nullptr, &length, nullptr) != 0 ||
                length != download_secret_bytes) {
                throw StoreError::internal("the stored download secret is damaged");
            }
            return secret;
        }
    }
    unsigned char fresh[download_secret_bytes];
    randombytes_buf(fresh, sizeof fresh);
    {
        // Two instances starting at once: the first insert wins and both read it back.
        WriteTransaction transaction(database);
        database.execute(
            "INSERT INTO server_secrets (name, secret) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
            secret_name, release::to_hex(fresh));
        transaction.commit();
    }
    // Unlike a plain memset on a buffer about to go out of scope, this call is not optimised away.
    sodium_memzero(fresh, sizeof fresh);
    return download_secret(database);
}

std::string download_address_path(std::string_view secret, const DownloadGrant& grant) {
    const auto signature = mac(secret, signed_text(grant, grant.user_id, grant.expires_at));
    return (grant.patch ? "/game-patches/" : "/games/") + std::to_string(grant.package_id) + "/" +
           grant.file_name + "?user=" + std::to_string(grant.user_id) +
           "&expires=" + std::to_string(grant.expires_at) + "&sig=" + release::to_hex(signature);
}

// Gives nothing when a parameter is absent or when the user or expiry is not an id. The signature
// is passed on as it came.
std::optional<PresentedAddress> read_presented_address(std::string_view target) {
    const auto user = query_parameter(target, "user");
    const auto expires = query_parameter(target, "expires");
    const auto signature = query_parameter(target, "sig");
    if (!user || !expires || !signature) {
        return std::nullopt;
    }
    const auto user_id = parse_id(*user);
    const auto expires_at = parse_id(*expires);
    if (!user_id || !expires_at) {
        return std::nullopt;
    }
    return PresentedAddress{*user_id, *expires_at, *signature};
}

bool address_is_valid(std::string_view secret, const DownloadGrant& grant, const PresentedAddress& presented,
                      std::int64_t now) {
    // The expiry second itself is already too late: an address that expires at 1000 passes at 999
    // and is refused at 1000.
    if (presented.expires_at <= now || presented.signature_hex.size() != crypto_auth_hmacsha256_BYTES * 2) {
        return false;
    }
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> given{};
    std::size_t length = 0;
    if (sodium_hex2bin(given.data(), given.size(), presented.signature_hex.data(),
                       presented.signature_hex.size(), nullptr, &length, nullptr) != 0 ||
        length != given.size()) {
        return false;
    }
    // User and expiry come from the address, so changing either changes the expected signature.
    // Package id, digest and patch flag come from the caller's grant, whose own user_id and
    // expires_at are not read here.
    const auto expected = mac(secret, signed_text(grant, presented.user_id, presented.expires_at));
    return sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace brambledock::store
