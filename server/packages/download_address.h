// Download addresses of game packages: "/games/<package>/<file>?user=U&expires=E&sig=S"
// (patches: "/game-patches/<patch>/<file>?..."),
// where S is an HMAC-SHA-256 over the user, the package row, its file's digest and the
// expiry with a secret that every server instance reads from the database. Whoever holds
// the address may fetch that one file until it expires; nobody can make or widen one
// without the secret, which never leaves the server.
#pragma once

#include "server/storage/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::store {

inline constexpr std::int64_t download_address_lifetime_seconds = std::int64_t{15} * 60;
inline constexpr std::size_t download_secret_bytes = 32;

// The store's secret (raw bytes), made at random and stored on first use; every instance
// on the database reads the same one.
std::string download_secret(Database& database);

struct DownloadGrant {
    std::int64_t package_id = 0;
    std::string file_name;
    std::string file_digest;
    std::int64_t user_id = 0;
    std::int64_t expires_at = 0; // Unix seconds
    // A patch row rather than a package row: its own path and signed text, so that an
    // address of one is never taken for the other.
    bool patch = false;
};

// The path and query of the address for the grant.
std::string download_address_path(std::string_view secret, const DownloadGrant& grant);

// The signature in the query of an address ("user", "expires", "sig"), not yet checked.
struct PresentedAddress {
    std::int64_t user_id = 0;
    std::int64_t expires_at = 0;
    std::string signature_hex;
};
std::optional<PresentedAddress> read_presented_address(std::string_view target);

// Whether the address was made by this store for this grant's user, package and file and
// has not expired at `now` (compared in constant time).
bool address_is_valid(std::string_view secret, const DownloadGrant& grant, const PresentedAddress& presented,
                      std::int64_t now);

} // namespace brambledock::store
