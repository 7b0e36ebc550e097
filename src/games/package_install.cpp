/*
 * Takes a downloaded package through signature check, unpacking and the swap into the game's
 * folder, then serves the installed copy: finding changed files, repairing, launching and removing
 * it. The promise that verify_package returns is what install_verified and repair_from expect;
 * they do not check the signature themselves. Both go through unpack, which fills a separate
 * folder and answers the files with their digests. State between calls lives on disk:
 * install_verified writes a record into the game's folder, and changed_files and launch_path read
 * it back, treating a game without a readable record as not installed.
 */
#include "games/package_install.h"

#include "common/utf8_path.h"
#include "delivery/signed_file.h"
#include "delivery/zip_extract.h"
#include "games/own_files.h"
#include "games/this_platform.h"
#include "release/archive_entry_check.h"
#include "release/byte_text.h"
#include "release/entry_path.h"
#include "release/minisign.h"

#include <algorithm>

namespace brambledock::games {

namespace {

// Says that the download was deleted, so it belongs with the refusals that do delete it, not with
// the failures over the games key.
constexpr std::string_view bad_signature_text =
    "La signature du paquet n'est pas valide : le téléchargement a été supprimé";

// What unpacking may write: the promised size and a margin for rounding (1/64 and 64 KiB),
// and about one entry per 4 KiB promised (folders included) beyond a thousand.
delivery::ZipLimits limits_for(const release::PackagePromise& promise) {
    // With 64 MiB promised, the limits are 67,108,864 + 1,048,576 + 65,536 = 68,222,976 bytes and
    // 1000 + 16,384 = 17,384 entries. The cap of a million entries takes over from 4,091,904,000
    // promised bytes on. A promise of zero still leaves 64 KiB and a thousand entries.
    delivery::ZipLimits limits;
    limits.max_total_bytes = promise.installed_size + promise.installed_size / 64 + (std::uint64_t{1} << 16);
    limits.max_entries = std::min<std::uint64_t>(1000 + promise.installed_size / 4096, 1'000'000);
    limits.package_formats = true;
    limits.check_name = &release::normalised_entry_path;
    return limits;
}

// For cleaning up, where a failure must not hide the error being reported. A path that does not
// exist is no error either. Where the folder has to be gone, the step that follows shows it by
// failing.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// The last reason leaves the switch by break and is answered after it, so the function returns a
// value on every path. There is no default, which lets a compiler warn when a new reason is added
// without a case.
PackageFault fault_of(release::EntryRefusal why) {
    switch (why) {
    case release::EntryRefusal::BadName:
        return PackageFault::BadName;
    case release::EntryRefusal::NotFileOrFolder:
        return PackageFault::NotFileOrFolder;
    case release::EntryRefusal::Clash:
        return PackageFault::Clash;
    case release::EntryRefusal::InsideALink:
        return PackageFault::InsideALink;
    case release::EntryRefusal::LinkOut:
        return PackageFault::LinkOut;
    case release::EntryRefusal::HardLinkNotEarlier:
        break;
    }
    return PackageFault::HardLinkNotEarlier;
}

// The reader's text (English, with paths) goes to the detail, never to the screen.
Error<GameFailure> unpack_failure(const std::string& why, const std::optional<release::RefusedEntry>& refused,
                                  const delivery::ZipLimits& limits) {
    // The judge's own reason comes first: it is exact, while the text in that case is only its
    // detail.
    if (refused) {
        return package_failure(fault_of(refused->why), refused->detail);
    }
    // Limits are recognised by building the same text again and comparing, so the limits given
    // here must be the very ones the extraction ran with; other numbers would make the package
    // look merely unreadable.
    if (why == delivery::too_many_entries_text(limits.max_entries)) {
        return package_failure(PackageFault::TooManyEntries, why);
    }
    if (why == delivery::too_large_archive_text(limits.max_total_bytes)) {
        return package_failure(PackageFault::TooLarge, why);
    }
    // A full disk reads as a write error; anything else is the package's fault.
    if (why.find("No space") != std::string::npos || why.find("space") != std::string::npos) {
        return Error(GameFailure{FailureKind::Disk,
                                 "Espace disque épuisé pendant l'installation : rien n'a été installé",
                                 PackageFault::None, why});
    }
    return package_failure(PackageFault::Unreadable, why);
}

// Unpacks into a fresh folder under .partial and answers its files with their digests.
GameResult<std::vector<InstalledFile>> unpack(const DownloadedPackage& package,
                                              const release::PackagePromise& promise,
                                              const std::filesystem::path& into) {
    // Files left by an interrupted attempt would otherwise mix with the new ones and move into the
    // game's folder with them.
    remove_quietly(into);
    std::error_code error;
    std::filesystem::create_directories(into, error);
    if (error) {
        return failure(FailureKind::Disk, "Écriture impossible dans le dossier des jeux");
    }
    // The very judgement the store made when the package was published.
    release::EarlierEntries earlier;
    // The judge can hand the extraction only a text, so the structured reason leaves through this
    // variable and unpack_failure picks it up afterwards. It stays empty when the extraction stops
    // for a reason of its own.
    std::optional<release::RefusedEntry> refused;
    const delivery::EntryJudge judge = [&earlier,
                                        &refused](const delivery::ArchivedEntry& entry) -> Result<Ok> {
        // The same "earlier" goes to every call, because a clash or a hard link can be judged only
        // against the entries that came before.
        auto admitted = release::admit_archive_entry(
            {entry.name, entry.filetype, entry.symlink, entry.hardlink}, earlier);
        if (!admitted) {
            refused = admitted.error();
            return Error(admitted.error().detail);
        }
        return Ok{};
    };
    // Kept in a variable because unpack_failure needs the same values to recognise which limit was
    // hit.
    const auto limits = limits_for(promise);
    auto extracted = delivery::extract_zip_with_digests(package.file, into, limits, judge);
    if (!extracted) {
        remove_quietly(into);
        return unpack_failure(extracted.error(), refused, limits);
    }
    std::vector<InstalledFile> files;
    for (const auto& file : extracted.value()) {
        // Paths are stored relative to the unpacked folder, so "bin/game" stays true after the
        // folder is renamed, and can be compared with the promised program and joined to the
        // game's folder later.
        files.push_back({generic_utf8(file.path.lexically_relative(into)), file.digest.size,
                         release::to_hex(file.digest.digest)});
    }
    const auto program = std::find_if(files.begin(), files.end(),
                                      [&](const InstalledFile& file) { return file.path == promise.launch; });
    // Both checks are needed. The list must hold the exact promised name, which a file system that
    // ignores case would not insist on, and the path on disk must lead to a regular file.
    if (program == files.end() ||
        !std::filesystem::is_regular_file(into / path_from_utf8(promise.launch), error)) {
        remove_quietly(into);
        return failure(FailureKind::Package, "Le paquet ne contient pas le programme du jeu");
    }
    return files;
}

} // namespace

GameResult<release::PackagePromise> verify_package(const GameFolders& folders, const PackageOffer& offer,
                                                   const DownloadedPackage& package,
                                                   std::string_view games_pubkey) {
    // Refusing also deletes the partial download, since completing or reusing the same bytes would
    // end in the same refusal.
    const auto refuse = [&](std::string text) -> GameResult<release::PackagePromise> {
        remove_partial(folders, offer.game_id);
        return failure(FailureKind::Signature, std::move(text));
    };
    const auto key_text = delivery::decode_minisign_setting(games_pubkey);
    const auto signature_text = delivery::decode_minisign_setting(offer.signature);
    // An unreadable games key says nothing about the package, so these two failures leave the
    // download in place. That is why the key is checked before the signature.
    if (!key_text) {
        return failure(FailureKind::Signature, "La clé des jeux de ce programme est illisible");
    }
    const auto key = release::minisign::parse_public_key(*key_text);
    if (!key) {
        return failure(FailureKind::Signature, "La clé des jeux de ce programme est illisible");
    }
    if (!signature_text) {
        return refuse(std::string(bad_signature_text));
    }
    const auto signature = release::minisign::parse_signature(*signature_text);
    if (!signature) {
        return refuse(std::string(bad_signature_text));
    }
    if (signature->is_prehashed()) {
        // The digest was computed as the bytes arrived: the file is not read again.
        if (!release::minisign::verify(*key, *signature, {package.digest.digest})) {
            return refuse(std::string(bad_signature_text));
        }
    } else {
        // Without prehashing the signature covers the file's bytes themselves, so the digest from
        // the transfer is of no use and the file has to be read. The key and signature go in still
        // encoded, as they came.
        const delivery::ReleaseSignature check{games_pubkey, offer.signature, "",
                                               release::RequireSignedVersion::No};
        if (!delivery::verify_release_file(package.file, check)) {
            return refuse(std::string(bad_signature_text));
        }
    }
    // Read only once the signature has been verified; before that, the comment is just text from
    // the offer.
    auto promise = release::read_package_promise(signature->trusted_comment);
    if (!promise) {
        return refuse(
            "La signature du paquet ne dit pas ce qu'il contient : le téléchargement a été supprimé");
    }
    // A valid signature proves only that the package was signed. A package signed for version 1.0
    // but offered as 1.1 gets this far and is stopped here.
    if (promise->game_id != offer.game_id || promise->version != offer.version) {
        return refuse(
            "Le paquet signé est celui d'un autre jeu ou d'une autre version : le téléchargement a été "
            "supprimé");
    }
    // A package signed before the platform was promised is believed for the one the store
    // offered it for, which is the one this program asked.
    if (!promise->platform.empty() && promise->platform != this_platform) {
        // Does the deleting itself instead of calling refuse, which has no room for a fault and a
        // detail.
        remove_partial(folders, offer.game_id);
        return Error(
            GameFailure{FailureKind::Signature,
                        "Le paquet signé est destiné à une autre plateforme : le téléchargement a été "
                        "supprimé",
                        PackageFault::OtherPlatform,
                        "signed for platform " + promise->platform + ", not " + std::string(this_platform)});
    }
    return std::move(promise).value();
}

GameResult<Ok> check_free_space(const GameFolders& folders, std::uint64_t still_to_download,
                                std::uint64_t installed_size) {
    std::error_code error;
    std::filesystem::create_directories(folders.partial(), error);
    // The trailing separator names the folder itself: the Windows runtime otherwise asks about
    // the folder that holds it, which may be another volume.
    const auto space = std::filesystem::space(folders.root() / "", error);
    if (error) {
        return failure(FailureKind::Disk, "Le dossier des jeux est inaccessible");
    }
    // The archive and the unpacked files exist side by side during installation, so both count:
    // 300 MB to fetch and 900 MB installed need 1200 MB. Bytes already downloaded, and an older
    // copy of the game, are already missing from the available space.
    const auto needed = still_to_download + installed_size;
    if (space.available < needed) {
        return failure(FailureKind::Space, "Espace disque insuffisant : " + size_text(needed) +
                                               " nécessaires, " + size_text(space.available) + " libres");
    }
    return Ok{};
}

GameResult<InstalledRecord> install_verified(const GameFolders& folders, const DownloadedPackage& package,
                                             const release::PackagePromise& promise) {
    const auto into = folders.unpacking(promise.game_id);
    auto files = unpack(package, promise, into);
    if (!files) {
        // A verified package that cannot be installed will not get better by downloading it
        // again from where it stopped: it goes.
        remove_partial(folders, promise.game_id);
        return Error(files.error());
    }
    // The installed size starts at 0 and is summed from the files actually unpacked, so the record
    // does not depend on the promised figure.
    InstalledRecord record{promise.game_id,         promise.version, promise.launch, package.digest.size, 0,
                           std::move(files).value()};
    for (const auto& file : record.files) {
        record.installed_size += file.size;
    }
    // Written before the folder is moved, so the game and its record appear in the same rename and
    // the new copy is not in place without one.
    if (auto written = write_record(into, record); !written) {
        remove_quietly(into);
        remove_partial(folders, promise.game_id);
        return failure(FailureKind::Disk, "Écriture impossible dans le dossier des jeux");
    }
    // An older copy steps aside first, so the rename that installs is a single step; the
    // old copy goes once the new one is in place, the files the game wrote there (saves,
    // settings) taken along into the new one first.
    const auto target = folders.game(promise.game_id);
    const auto replaced = folders.replaced(promise.game_id);
    // A copy left by an earlier attempt would block the rename below, as a folder cannot be
    // renamed onto one that has content.
    remove_quietly(replaced);
    std::error_code error;
    // Done before either folder is renamed: if the player's files cannot be carried over, the
    // installation ends with the old game still in its place. An unreadable old record does not
    // stop it; the carrying over is then told there is none.
    if (std::filesystem::exists(target, error)) {
        const auto old_record = read_record(target);
        const auto carried = carry_over_own_files(
            target, into, old_record ? std::optional<InstalledRecord>(*old_record) : std::nullopt);
        if (!carried) {
            remove_quietly(into);
            remove_partial(folders, promise.game_id);
            return Error(GameFailure{FailureKind::Disk, "Les fichiers du joueur n'ont pas pu être gardés",
                                     PackageFault::None, carried.error()});
        }
    }
    if (std::filesystem::exists(target, error)) {
        std::filesystem::rename(target, replaced, error);
    }
    // On a first installation the check above finds nothing and leaves the error clear, so this
    // rename runs directly. If the old copy could not step aside, it is skipped.
    if (!error) {
        std::filesystem::rename(into, target, error);
    }
    if (error) {
        remove_quietly(into);
        // The set-aside copy exists if the second rename was the one that failed, and it then goes
        // back to its place. If the first failed, the old game has not moved.
        if (std::filesystem::exists(replaced)) {
            std::filesystem::rename(replaced, target, error);
        }
        remove_partial(folders, promise.game_id);
        return failure(FailureKind::Disk, "Le jeu n'a pas pu être mis en place dans le dossier des jeux");
    }
    remove_quietly(replaced);
    remove_partial(folders, promise.game_id);
    return record;
}

GameResult<std::vector<std::string>> changed_files(const GameFolders& folders, std::int64_t game_id) {
    const auto record = read_record(folders.game(game_id));
    if (!record) {
        return failure(FailureKind::Package, "Ce jeu n'est pas installé");
    }
    std::vector<std::string> changed;
    for (const auto& file : record->files) {
        const auto path = folders.game(game_id) / path_from_utf8(file.path);
        std::error_code error;
        // The order matters. The link check comes first because is_regular_file follows links, and
        // the digest last because it reads the whole file, which a differing size already makes
        // needless. A size that cannot be read comes back as the largest value and so counts as
        // changed. Files missing from the record, such as saves, are not looked at.
        if (std::filesystem::is_symlink(path, error) || !std::filesystem::is_regular_file(path, error) ||
            std::filesystem::file_size(path, error) != file.size || file_digest(path) != file.digest) {
            changed.push_back(file.path);
        }
    }
    return changed;
}

GameResult<Ok> repair_from(const GameFolders& folders, const DownloadedPackage& package,
                           const release::PackagePromise& promise, const std::vector<std::string>& files) {
    // The package must be of the installed version: the record is not rewritten, so files from
    // another one would show up as changed again. Each name must be in the package and given once,
    // because the rename takes the file out of the unpacked folder. A failure here leaves the
    // download in place, unlike in install_verified.
    const auto into = folders.unpacking(promise.game_id);
    auto unpacked = unpack(package, promise, into);
    if (!unpacked) {
        return Error(unpacked.error());
    }
    const auto target = folders.game(promise.game_id);
    for (const auto& name : files) {
        std::error_code error;
        const auto destination = target / path_from_utf8(name);
        std::filesystem::create_directories(destination.parent_path(), error);
        // Clears whatever stands there now, even a folder, onto which a file could not be renamed.
        // A link is removed itself, not what it points to. Each call resets the error, so the
        // rename decides: it fails too if the parent folder could not be made.
        std::filesystem::remove_all(destination, error);
        std::filesystem::rename(into / path_from_utf8(name), destination, error);
        if (error) {
            remove_quietly(into);
            return failure(FailureKind::Disk, "Un fichier du jeu n'a pas pu être remplacé");
        }
    }
    remove_quietly(into);
    remove_partial(folders, promise.game_id);
    return Ok{};
}

GameResult<Ok> uninstall(const GameFolders& folders, std::int64_t game_id) {
    remove_partial(folders, game_id);
    std::error_code error;
    // Removes everything in the folder, the player's own files included. A folder that does not
    // exist is no error, so uninstalling a game that is not there succeeds.
    std::filesystem::remove_all(folders.game(game_id), error);
    if (error) {
        return failure(FailureKind::Disk, "Le dossier du jeu n'a pas pu être supprimé");
    }
    return Ok{};
}

GameResult<std::filesystem::path> launch_path(const GameFolders& folders, std::int64_t game_id) {
    const auto record = read_record(folders.game(game_id));
    if (!record) {
        return failure(FailureKind::Package, "Ce jeu n'est pas installé");
    }
    // The name comes from a file in the game's folder, so it is checked again here although unpack
    // already matched it to the promise.
    const auto launch = release::normalised_entry_path(record->launch);
    std::error_code error;
    // Both paths are resolved, since comparing a resolved program with an unresolved folder would
    // fail whenever the games folder itself is reached through a link. A program that does not
    // exist gives an error here.
    const auto folder = std::filesystem::canonical(folders.game(game_id), error);
    const auto program =
        launch ? std::filesystem::canonical(folders.game(game_id) / path_from_utf8(*launch), error)
               : std::filesystem::path();
    // A program that resolves to "/games/8/run" for the folder "/games/7" gives "../8/run" and is
    // refused by its first part. An empty result means that no relative path exists, as between
    // two drives. The folder itself gives ".", which passes that test and is stopped by the
    // regular-file check.
    const auto inside = program.lexically_relative(folder);
    if (!launch || error || inside.empty() || *inside.begin() == ".." ||
        !std::filesystem::is_regular_file(program, error)) {
        return failure(FailureKind::Package, "Le programme du jeu est introuvable dans son dossier");
    }
    return program;
}

} // namespace brambledock::games
