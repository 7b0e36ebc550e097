/*
 * Publishes releases and finds them again, a release being a database row plus a file in the
 * release folder named after its digest. publish_release checks the texts, has store_file_copy
 * bring the file in, and writes the row last, so a row is committed only once its file is in
 * place. latest_manifest reads the rows back and links the newest version's files through
 * release_file_path; find_release_file takes the id and name from such a link and returns the path
 * on disk.
 */
#include "server/releases/release_store.h"

#include "release/byte_text.h"
#include "server/releases/release_formats.h"

#include <fstream>
#include <sodium.h>
#include <system_error>
#include <vector>

namespace brambledock::store {

// At most 64 characters: "linux-x86_64" passes, while "Linux" fails on its capital and "linux.x86"
// on the dot.
bool valid_platform(std::string_view platform) {
    return !platform.empty() && platform.size() <= 64 &&
           platform.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string_view::npos;
}

// Works byte by byte: "My App (1).zip" becomes "My_App__1_.zip", and a letter that takes two bytes
// in UTF-8 becomes two underscores. The links and the download header put the name in unescaped
// and rely on this.
std::string served_file_name(const std::filesystem::path& file) {
    auto name = file.filename().string();
    for (auto& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    // ".tar" becomes "release.tar" and an empty name becomes "release", so the result is neither
    // empty nor hidden.
    if (name.empty() || name.front() == '.') {
        name.insert(0, "release");
    }
    return name;
}

Result<StoredCopy> store_file_copy(const std::filesystem::path& source, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Error("cannot create the release folder " + folder.string() + ": " + error.message());
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return Error("cannot read the release file " + source.string());
    }
    // Random, so that two copies running at once into a shared folder do not write to the same
    // temporary file.
    unsigned char nonce[8];
    randombytes_buf(nonce, sizeof nonce);
    const auto temporary = folder / (".incoming-" + release::to_hex(nonce));
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Error("cannot write into the release folder " + folder.string());
    }
    crypto_generichash_state state;
    // Unkeyed, with 32 bytes of output; the final call below must ask for the same length.
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::vector<char> buffer(1 << 16);
    std::uint64_t size = 0;
    // Hashes the very bytes it writes, so the digest fits the copy even if the source changes
    // meanwhile. The last read usually falls short and fails the stream, but its bytes are handled
    // before the loop tests it: 70000 bytes come as 65536 and 4464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
        out.write(buffer.data(), static_cast<std::streamsize>(got));
        size += got;
    }
    // Closed before the test, because the last buffered bytes are written here and may fail. For
    // the input only bad() counts, as reaching the end sets the fail state as well.
    out.close();
    if (in.bad() || !out) {
        std::filesystem::remove(temporary, error);
        return Error("copying the release file failed");
    }
    if (size == 0) {
        std::filesystem::remove(temporary, error);
        return Error("the release file is empty");
    }
    unsigned char digest[32];
    crypto_generichash_final(&state, digest, sizeof digest);
    StoredCopy copy{release::to_hex(digest), size};
    // The file appears under its digest only when complete. The same content gets the same name
    // again, so several rows may share one file: replacing a row is no reason to delete its file.
    std::filesystem::rename(temporary, folder / copy.digest, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return Error("cannot store the release file: " + error.message());
    }
    return copy;
}

std::filesystem::path release_folder_for(const std::filesystem::path& database,
                                         const std::filesystem::path& configured) {
    if (!configured.empty()) {
        return configured;
    }
    // A URI is not a path on disk, so no folder can be derived from it.
    if (is_postgresql_uri(database.native())) {
        throw StoreError::internal("--releases is needed with a PostgreSQL database: the folder that "
                                   "holds the release files (shared by every instance)");
    }
    auto folder = database;
    // Appends to the name itself instead of adding a path component: "store.db" gives
    // "store.db.releases" beside the database.
    folder += ".releases";
    return folder;
}

std::string release_file_path(std::int64_t id, std::string_view file_name) {
    return "/releases/" + std::to_string(id) + "/" + std::string(file_name);
}

Result<PublishedRelease> publish_release(Database& database, const std::filesystem::path& release_folder,
                                         const ReleaseToPublish& release, std::int64_t now) {
    const auto version = parse_semantic_version(release.version);
    if (!version) {
        return Error(version.error());
    }
    if (!is_rfc3339_date_time(release.pub_date)) {
        return Error("the date is not an RFC 3339 date-time (like 2024-05-01T10:00:00Z): " +
                     release.pub_date);
    }
    if (!valid_platform(release.platform)) {
        return Error("the platform must be lower-case letters, digits, '-' and '_' (like linux-x86_64)");
    }
    const auto signature = parse_minisign_signature(release.signature_text);
    if (!signature) {
        return Error("signature file: " + signature.error());
    }
    // The desktop program refuses a release whose signature does not name the version the
    // manifest announces; better to refuse it here than ship it to everyone.
    const auto signed_for = signed_version(*signature);
    if (!signed_for) {
        return Error("signature file: the trusted comment has no version: field (sign with "
                     "-t \"version:" +
                     version->to_string() + "\")");
    }
    const auto signed_parsed = parse_semantic_version(*signed_for);
    // Both sides are parsed and written out again, so "v1.2.0" matches "1.2.0". The comparison is
    // on the full text, so a differing build part such as "+a" against "+b" is refused.
    if (!signed_parsed || signed_parsed->to_string() != version->to_string()) {
        return Error("signature file: signed for version " + *signed_for + ", not " + version->to_string());
    }

    // Copied before the transaction opens, so a large file does not keep the database's write side
    // busy. A failure after this leaves at worst a file that no row names.
    const auto copy = store_file_copy(release.file, release_folder);
    if (!copy) {
        return Error(copy.error());
    }
    PublishedRelease published{0, version->to_string(), served_file_name(release.file), copy->size};
    WriteTransaction transaction(database);
    // Replaces an earlier row of the same version and platform. The version is in its normalised
    // form here, so publishing "v1.2.0" replaces "1.2.0".
    database.execute("DELETE FROM releases WHERE version = ? AND platform = ?", published.version,
                     release.platform);
    {
        // The inner block ends this query before the commit, so its statement is no longer open by
        // then.
        auto inserted = database.query(
            "INSERT INTO releases (version, platform, notes, pub_date, file_name, file_digest, file_size, "
            "signature, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
            published.version, release.platform, release.notes, release.pub_date, published.file_name,
            copy->digest, static_cast<std::int64_t>(copy->size), release.signature_text, now);
        if (!inserted.next()) {
            throw StoreError::internal("the new release has no id");
        }
        published.id = inserted.integer(0);
    }
    transaction.commit();
    return published;
}

std::optional<Json> latest_manifest(Database& database, std::string_view base_url) {
    struct Row {
        std::int64_t id;
        SemanticVersion version;
        std::string platform, notes, pub_date, file_name, signature;
    };
    std::vector<Row> rows;
    {
        auto query = database.query(
            "SELECT id, version, platform, notes, pub_date, file_name, signature FROM releases ORDER BY id");
        while (query.next()) {
            auto version = parse_semantic_version(query.text_view(1));
            // A row whose version does not parse is left out instead of failing the whole
            // manifest.
            if (version) {
                rows.push_back(Row{query.integer(0), std::move(version.value()), query.text(2), query.text(3),
                                   query.text(4), query.text(5), query.text(6)});
            }
        }
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    // Points into `rows`, which must not grow from here on.
    const Row* newest = &rows.front();
    for (const auto& row : rows) {
        // Precedence ignores the build part, so "1.0.0+a" and "1.0.0+b" tie as well, and the
        // higher id wins.
        if (release::compare_precedence(row.version, newest->version) >= 0) {
            newest = &row; // rows come in publication order, so equal versions keep the later one
        }
    }
    const auto version_text = newest->version.to_string();
    Json platforms = Json::object();
    for (const auto& row : rows) {
        // Only rows of exactly the newest version are listed: with linux at 1.3.0 and windows at
        // 1.2.0, windows is missing from the manifest. Rows that differ in the build part are left
        // out too.
        if (row.version.to_string() == version_text) {
            Json entry = Json::object();
            // The whole signature file, line breaks included, as one line of Base64.
            entry["signature"] = release::to_base64(row.signature);
            entry["url"] = std::string(base_url) + release_file_path(row.id, row.file_name);
            platforms[row.platform] = std::move(entry);
        }
    }
    Json manifest = Json::object();
    manifest["version"] = version_text;
    manifest["notes"] = newest->notes;
    manifest["pub_date"] = newest->pub_date;
    manifest["platforms"] = std::move(platforms);
    return manifest;
}

std::optional<ReleaseFile> find_release_file(Database& database, const std::filesystem::path& release_folder,
                                             std::int64_t id, std::string_view file_name) {
    auto query = database.query("SELECT file_name, file_digest, file_size FROM releases WHERE id = ?", id);
    // The name must match the row as well as the id; a mismatch looks the same to the caller as a
    // missing row.
    if (!query.next() || query.text_view(0) != file_name) {
        return std::nullopt;
    }
    // The path is built from the digest, the name on disk; file_name is just what the download is
    // called.
    return ReleaseFile{release_folder / query.text(1), query.text(0),
                       static_cast<std::uint64_t>(query.integer(2))};
}

} // namespace brambledock::store
