/*
 * Records game packages in game_packages and picks the one to offer. Publishing checks names and
 * the signature's promise first, then reads the archive, then copies the file, and writes the row
 * last, so a failed check leaves the table unchanged. The newest version is chosen in C++ by
 * semantic precedence, because ordering the text in SQL would put 1.10.0 before 1.9.0.
 */
#include "server/packages/package_store.h"

#include "server/packages/package_archive.h"
#include "server/releases/release_formats.h"
#include "server/releases/release_store.h"

#include <algorithm>
#include <vector>

namespace brambledock::store {

namespace {

// The order of these columns is the order of the indexes in read_row(), and newest_package()
// relies on version being column 1. The text includes the FROM clause, so callers append only
// their conditions.
constexpr const char* package_columns =
    "id, version, launch, installed_size, file_name, file_digest, file_size, "
    "signature FROM game_packages";

// Needs a query that stands on a row, after next() has returned true. The sizes are stored as
// signed integers and cast back here.
OfferedPackage read_row(const Query& query) {
    return OfferedPackage{query.integer(0),
                          query.text(1),
                          query.text(2),
                          static_cast<std::uint64_t>(query.integer(3)),
                          query.text(4),
                          query.text(5),
                          static_cast<std::uint64_t>(query.integer(6)),
                          query.text(7)};
}

} // namespace

Result<PublishedPackage> publish_game_package(Database& database, const std::filesystem::path& release_folder,
                                              const PackageToPublish& package, std::int64_t now) {
    if (!valid_platform(package.platform)) {
        return Error("the platform must be lower-case letters, digits, '-' and '_' (like linux-x86_64)");
    }
    if (!is_package_file_name(package.file.filename().string())) {
        return Error("a game package is a .tar.zst, .tar.gz or .zip file: " + package.file.string());
    }
    const auto signature = parse_minisign_signature(package.signature_text);
    if (!signature) {
        return Error("signature file: " + signature.error());
    }
    auto promise = release::read_package_promise(signature->trusted_comment);
    if (!promise) {
        return Error("signature file: " + promise.error() +
                     " (sign with -t \"game:ID version:V launch:PATH installed_size:BYTES platform:NAME\")");
    }
    // Ties the signature to the game named by the operator, so a file signed for one game cannot
    // be recorded under another.
    if (promise->game_id != package.game_id) {
        return Error("signature file: signed for game " + std::to_string(promise->game_id) + ", not " +
                     std::to_string(package.game_id));
    }
    // The platform is part of what is signed, so that a package cannot be offered to another.
    if (promise->platform.empty()) {
        return Error(
            "signature file: the trusted comment has no platform: field (sign with -t \"... platform:" +
            package.platform + "\")");
    }
    if (promise->platform != package.platform) {
        return Error("signature file: signed for platform " + promise->platform + ", not " +
                     package.platform + " (--platform)");
    }
    // The program to look for is the path from the signed comment, so the archive is held to what
    // the signer promised.
    if (auto holds = check_package_holds_program(package.file, promise->launch); !holds) {
        return Error(holds.error());
    }
    // The copy is made before the row is written, so that a committed row does not name a file
    // still to be copied.
    const auto copy = store_file_copy(package.file, release_folder);
    if (!copy) {
        return Error(copy.error());
    }
    // The promise is moved from here on, so later code has to read published.promise. The id stays
    // 0 until the insert returns it.
    PublishedPackage published{0, std::move(promise).value(), served_file_name(package.file), copy->size};
    WriteTransaction transaction(database);
    // Deleting the old row and inserting the new one share a transaction, so a failure in between
    // does not lose the version already published.
    database.execute("DELETE FROM game_packages WHERE game_id = ? AND platform = ? AND version = ?",
                     package.game_id, package.platform, published.promise.version);
    {
        // The enclosing block ends the query before the commit, so its statement is no longer open
        // when the transaction finishes.
        auto inserted = database.query(
            "INSERT INTO game_packages (game_id, platform, version, launch, installed_size, file_name, "
            "file_digest, file_size, signature, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "RETURNING id",
            package.game_id, package.platform, published.promise.version, published.promise.launch,
            static_cast<std::int64_t>(published.promise.installed_size), published.file_name, copy->digest,
            static_cast<std::int64_t>(copy->size), package.signature_text, now);
        if (!inserted.next()) {
            throw StoreError::internal("the new package has no id");
        }
        published.id = inserted.integer(0);
    }
    transaction.commit();
    return published;
}

bool unpublish_game_package(Database& database, std::int64_t game_id, const std::string& platform,
                            const std::string& version) {
    const auto parsed = parse_semantic_version(version);
    // The version is brought to the text form that the parser writes. Text that does not parse is
    // used as given, so a row stored under exactly that text can still be removed.
    const auto normalised = parsed ? parsed->to_string() : version;
    WriteTransaction transaction(database);
    database.execute("DELETE FROM game_packages WHERE game_id = ? AND platform = ? AND version = ?", game_id,
                     platform, normalised);
    // Read right after the delete, before another statement can change the count.
    const bool removed = database.changes() > 0;
    transaction.commit();
    return removed;
}

std::optional<OfferedPackage> newest_package(Database& database, std::int64_t game_id,
                                             const std::string& platform) {
    std::optional<OfferedPackage> newest;
    std::optional<SemanticVersion> newest_version;
    auto query = database.query(std::string("SELECT ") + package_columns +
                                    " WHERE game_id = ? AND platform = ? ORDER BY id",
                                game_id, platform);
    while (query.next()) {
        auto version = parse_semantic_version(query.text_view(1));
        // Rows whose version does not parse are skipped. With rows in id order, >= lets the later
        // one win a tie: 1.0.0+a and 1.0.0+b have equal precedence, as build metadata does not
        // count, so the higher id is offered.
        if (version && (!newest_version || compare_precedence(*version, *newest_version) >= 0)) {
            newest_version = std::move(version).value();
            newest = read_row(query);
        }
    }
    return newest;
}

// A game with no package for the platform, or with no version that parses, is absent from the
// result rather than mapped to empty text.
std::map<std::int64_t, std::string>
newest_versions(Database& database, const std::vector<std::int64_t>& game_ids, const std::string& platform) {
    // The text as published beside its parsed form, which orders the versions.
    std::map<std::int64_t, std::pair<SemanticVersion, std::string>> newest;
    auto query =
        database.query("SELECT game_id, version FROM game_packages WHERE platform = ? ORDER BY id", platform);
    while (query.next()) {
        const auto game_id = query.integer(0);
        // The ids are filtered here rather than in SQL, so the statement stays the same however
        // many are asked for. The search is linear, so the work grows with rows times ids.
        if (std::find(game_ids.begin(), game_ids.end(), game_id) == game_ids.end()) {
            continue;
        }
        auto version = parse_semantic_version(query.text_view(1));
        const auto found = newest.find(game_id);
        // The same rule as in newest_package(), ties included, so both functions name the same
        // version for a game. They need to change together.
        if (version && (found == newest.end() || compare_precedence(*version, found->second.first) >= 0)) {
            newest.insert_or_assign(game_id, std::pair{std::move(version).value(), query.text(1)});
        }
    }
    std::map<std::int64_t, std::string> versions;
    // Drops the parsed versions, which were needed only for comparing.
    for (const auto& [game_id, version] : newest) {
        versions[game_id] = version.second;
    }
    return versions;
}

// Gives nothing when the row is gone, for example after its version was unpublished.
std::optional<OfferedPackage> package_by_id(Database& database, std::int64_t id) {
    auto query = database.query(std::string("SELECT ") + package_columns + " WHERE id = ?", id);
    if (!query.next()) {
        return std::nullopt;
    }
    return read_row(query);
}

} // namespace brambledock::store
