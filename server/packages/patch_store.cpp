/*
 * Records published patches in the database and answers which of them lead from one version to
 * another. Publishing takes the game, platform and versions from the signature's trusted comment,
 * compares them with the caller's options, the published packages and the patch's own manifest,
 * and only then copies the file and writes the row. Lookups read rows through one shared column
 * list; patch_route() hands them to cheapest_patch_route() as plain steps and turns the answer
 * back into rows.
 */
#include "server/packages/patch_store.h"

#include "release/patch_format.h"
#include "server/packages/patch_route.h"
#include "server/releases/release_formats.h"
#include "server/releases/release_store.h"

#include <fstream>

namespace brambledock::store {

namespace {

// read_patch_row() reads these columns by position, so a change of order here must be made there
// as well.
constexpr const char* patch_columns =
    "id, from_version, version, file_name, file_digest, file_size, signature FROM game_patches";

OfferedPatch read_patch_row(const Query& query) {
    return OfferedPatch{query.integer(0), query.text(1), query.text(2),
                        query.text(3),    query.text(4), static_cast<std::uint64_t>(query.integer(5)),
                        query.text(6)};
}

// The patch's header and manifest, judged by the program's own reader.
Result<release::PatchManifest> read_manifest(const std::filesystem::path& path) {
    std::error_code error;
    // The error is looked at together with the stream below, so a missing file and an unreadable
    // one give the same message.
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file) {
        return Error("cannot read the patch " + path.string());
    }
    std::array<std::byte, release::patch_header_size> head{};
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Judged by gcount(), as a short read still fills part of the array, and the rest would pass
    // for zero bytes of a header.
    if (file.gcount() != static_cast<std::streamsize>(head.size())) {
        return Error("the file is too short to be a patch: " + path.string());
    }
    const auto header = release::decode_patch_header(head, size);
    if (!header) {
        return Error("the patch's header: " + header.error());
    }
    // The header has been decoded, with the file's real size at hand, before its manifest_size
    // decides how much memory is taken. The frames after the manifest are not read.
    std::string manifest(static_cast<std::size_t>(header->manifest_size), '\0');
    file.read(manifest.data(), static_cast<std::streamsize>(manifest.size()));
    if (file.gcount() != static_cast<std::streamsize>(manifest.size())) {
        return Error("the patch ends inside its manifest");
    }
    auto decoded = release::decode_patch_manifest(manifest, *header);
    if (!decoded) {
        return Error("the patch's manifest: " + decoded.error());
    }
    return decoded;
}

struct PublishedVersion {
    std::string launch;
    std::uint64_t installed_size = 0;
};

// Answers nothing when that version has no package for this game and platform. Publishing asks it
// for both ends of a patch, but compares launch and size for the new version only.
std::optional<PublishedVersion> published_version(Database& database, std::int64_t game_id,
                                                  const std::string& platform, const std::string& version) {
    auto query = database.query(
        "SELECT launch, installed_size FROM game_packages WHERE game_id = ? AND platform = ? AND version = ?",
        game_id, platform, version);
    if (!query.next()) {
        return std::nullopt;
    }
    return PublishedVersion{query.text(0), static_cast<std::uint64_t>(query.integer(1))};
}

} // namespace

Result<PublishedPatch> publish_game_patch(Database& database, const std::filesystem::path& release_folder,
                                          const PatchToPublish& patch, std::int64_t now) {
    // Platform and game id are optional: left out, the signature's values stand; given, they must
    // agree with them.
    if (patch.platform && !valid_platform(*patch.platform)) {
        return Error("the platform must be lower-case letters, digits, '-' and '_' (like linux-x86_64)");
    }
    if (!patch.file.filename().string().ends_with(".patch")) {
        return Error("a game patch is a .patch file (made by make-patch): " + patch.file.string());
    }
    const auto signature = parse_minisign_signature(patch.signature_text);
    if (!signature) {
        return Error("signature file: " + signature.error());
    }
    auto promise = release::read_patch_promise(signature->trusted_comment);
    if (!promise) {
        return Error("signature file: " + promise.error() +
                     " (sign with -t \"game:ID platform:NAME from:OLD version:NEW launch:PATH "
                     "installed_size:BYTES\")");
    }
    const auto& made = promise->result;
    if (patch.game_id && made.game_id != *patch.game_id) {
        return Error("signature file: signed for game " + std::to_string(made.game_id) + ", not " +
                     std::to_string(*patch.game_id));
    }
    if (patch.platform && made.platform != *patch.platform) {
        return Error("signature file: signed for platform " + made.platform + ", not " + *patch.platform +
                     " (--platform)");
    }
    const auto label = "game " + std::to_string(made.game_id) + " for " + made.platform;
    // Both ends must already be published as packages: a patch from a version nobody could have
    // installed through this store would serve no route.
    if (!published_version(database, made.game_id, made.platform, promise->from)) {
        return Error("no published package of " + label + " version " + promise->from +
                     " (the version the patch applies to)");
    }
    const auto target = published_version(database, made.game_id, made.platform, made.version);
    if (!target) {
        return Error("no published package of " + label + " version " + made.version +
                     " (publish the package first)");
    }
    // A patched copy must end up as the same installation as the full package, so the start file
    // and the installed size have to match exactly.
    if (target->launch != made.launch || target->installed_size != made.installed_size) {
        return Error("signature file: the package of version " + made.version + " starts " + target->launch +
                     " and installs " + std::to_string(target->installed_size) +
                     " bytes; the patch promises " + made.launch + " and " +
                     std::to_string(made.installed_size));
    }
    const auto manifest = read_manifest(patch.file);
    if (!manifest) {
        return Error(manifest.error());
    }
    bool holds_program = false;
    std::uint64_t files_size = 0;
    // One pass answers both questions: whether the file to launch is in the new version, and how
    // many bytes its files take. The manifest lists unchanged files too, so the sum covers the
    // whole version and not just what is sent.
    for (const auto& file : manifest->files) {
        holds_program = holds_program || file.path == made.launch;
        files_size += file.size;
    }
    if (!holds_program) {
        return Error("the patch's manifest has no file " + made.launch + " (launch:)");
    }
    // A smaller sum passes. With 1000 bytes promised, files of 600 and 300 are accepted, 600 and
    // 500 are refused.
    if (files_size > made.installed_size) {
        return Error("the patch's files add up to " + std::to_string(files_size) +
                     " bytes, more than the promised installed_size " + std::to_string(made.installed_size));
    }
    // Copied after the last check and before the row is written, so a refused patch leaves no copy
    // and a committed row has its file in place.
    const auto copy = store_file_copy(patch.file, release_folder);
    if (!copy) {
        return Error(copy.error());
    }
    PublishedPatch published{0, std::move(promise).value(), served_file_name(patch.file), copy->size};
    // `promise` has just been moved from, and `made` refers into it; from here on the values must
    // be read through `result`.
    const auto& result = published.promise.result;
    WriteTransaction transaction(database);
    // Publishing the same pair of versions again replaces the earlier row. Delete and insert share
    // one transaction, so the old patch is not lost without the new one taking its place.
    database.execute(
        "DELETE FROM game_patches WHERE game_id = ? AND platform = ? AND from_version = ? AND version = ?",
        result.game_id, result.platform, published.promise.from, result.version);
    {
        // The block ends the query before commit() is called.
        auto inserted = database.query(
            "INSERT INTO game_patches (game_id, platform, from_version, version, file_name, file_digest, "
            "file_size, signature, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
            result.game_id, result.platform, published.promise.from, result.version, published.file_name,
            copy->digest, static_cast<std::int64_t>(copy->size), patch.signature_text, now);
        if (!inserted.next()) {
            // Throwing leaves the function before commit(), so the delete above is not committed
            // either.
            throw StoreError::internal("the new patch has no id");
        }
        published.id = inserted.integer(0);
    }
    transaction.commit();
    return published;
}

std::vector<OfferedPatch> patch_route(Database& database, std::int64_t game_id, const std::string& platform,
                                      const std::string& from, const std::string& to) {
    std::vector<OfferedPatch> patches;
    std::vector<PatchStep> steps;
    // The fixed order makes the choice among equally cheap routes the same from call to call,
    // since the search keeps the first it finds.
    auto query = database.query(std::string("SELECT ") + patch_columns +
                                    " WHERE game_id = ? AND platform = ? ORDER BY id",
                                game_id, platform);
    while (query.next()) {
        patches.push_back(read_patch_row(query));
        const auto& patch = patches.back();
        // The step's id is the row's index in `patches`, not its database id. Rows with ids 7 and
        // 9 become steps 0 and 1, and a route of step 1 is looked up below as patches[1], the row
        // with id 9.
        steps.push_back(PatchStep{static_cast<std::int64_t>(patches.size() - 1), patch.from, patch.version,
                                  patch.file_size});
    }
    std::vector<OfferedPatch> route;
    // No route, or `from` equal to `to`, gives an empty list; the caller cannot tell the two apart
    // by the answer.
    for (const auto& step : cheapest_patch_route(steps, from, to)) {
        route.push_back(patches[static_cast<std::size_t>(step.id)]);
    }
    return route;
}

// Looks the patch up by its database id alone, whatever its game or platform, and answers nothing
// for an unknown id.
std::optional<OfferedPatch> patch_by_id(Database& database, std::int64_t id) {
    auto query = database.query(std::string("SELECT ") + patch_columns + " WHERE id = ?", id);
    if (!query.next()) {
        return std::nullopt;
    }
    return read_patch_row(query);
}

} // namespace brambledock::store
