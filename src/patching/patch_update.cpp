/*
 * Updates an installed game by walking the offer's patches in order: each is downloaded, checked
 * against its signature, opened and applied into a staging folder, which is then the source for
 * the next. `current` and `record` carry the state from one round to the next and must describe
 * the same copy, at first the installed one. After the last patch the record is written into the
 * staging, and the folder is exchanged with the game's, inside the gate when one is given. Small
 * helpers word the failures for the player and decide what a stopped update leaves on disk.
 */
#include "patching/patch_update.h"

#include "games/package_install.h"
#include "games/updates/patch_signature.h"
#include "games/updates/update_folders.h"
#include "patching/patch_apply.h"
#include "patching/patch_file.h"
#include "patching/update_checkpoints.h"
#include "platform/files/folder_exchange.h"

#include <system_error>
#include <vector>

namespace brambledock::patching {

namespace {

using games::FailureKind;
using games::GameFailure;

// `text` is what the player reads, `detail` the technical cause behind it. `use_package` is off
// unless asked for, so a caller is sent to the full package only where that could still work.
Error<PatchUpdateFailure> refused(FailureKind kind, std::string text, bool use_package = false,
                                  std::string detail = {}) {
    return Error(PatchUpdateFailure{
        GameFailure{kind, std::move(text), games::PackageFault::None, std::move(detail)}, use_package});
}

// Only words the failure; callers clear the update's folders themselves. Altered installed files
// and a wrong result set `use_package`, since a full package builds on neither. The switch has no
// default, so a compiler can warn when a new kind is not handled.
Error<PatchUpdateFailure> refused_patch(const PatchFailure& failure) {
    switch (failure.kind) {
    case PatchFailureKind::InstalledDamaged:
    case PatchFailureKind::NotForInstalled:
        return refused(
            FailureKind::Package,
            "Des fichiers du jeu installé ont été modifiés : la mise à jour télécharge le jeu complet", true,
            failure.text);
    case PatchFailureKind::ResultMismatch:
        return refused(FailureKind::Package,
                       "La mise à jour ne donne pas les fichiers attendus : la mise à jour télécharge le jeu "
                       "complet",
                       true, failure.text);
    case PatchFailureKind::InTheWay:
        return refused(FailureKind::Disk,
                       "Un fichier du jeu installé occupe la place d'un dossier de la nouvelle version",
                       false, failure.text);
    case PatchFailureKind::Malformed:
        return refused(FailureKind::Package, "Le fichier de mise à jour est illisible", false, failure.text);
    case PatchFailureKind::Disk:
        break;
    }
    return refused(FailureKind::Disk, "Écriture impossible dans le dossier des jeux", false, failure.text);
}

// Best effort: a path that does not exist is no error, and a real one is dropped so that tidying
// up never replaces the outcome being reported.
void remove_tree(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// What the staged copy writes: files taken from the installed copy are links.
std::uint64_t staged_bytes(const release::PatchManifest& manifest) {
    std::uint64_t bytes = 0;
    for (const auto& file : manifest.files) {
        // A 20-byte file taken from the installed copy and a 33-byte one sent whole add up to 33.
        if (file.source != release::PatchSource::Installed) {
            bytes += file.size;
        }
    }
    return bytes;
}

Error<PatchUpdateFailure> given_up(const games::GameFolders& folders, std::int64_t game_id,
                                   games::GameFailure failure) {
    // A paused update keeps its downloads for the next attempt; nothing else is kept.
    if (failure.kind != FailureKind::Paused) {
        games::remove_update_leftovers(folders, game_id);
    }
    return Error(PatchUpdateFailure{std::move(failure), false});
}

} // namespace

PatchUpdateResult<games::InstalledRecord>
update_with_patches(const games::GameFolders& folders, const games::UpdateOffer& offer,
                    const PatchUpdateSettings& settings, const games::StopFlag& stop,
                    const games::ProgressSink& on_progress, const games::SwitchGate& gate) {
    const auto game_id = offer.package.game_id;
    const auto game_folder = folders.game(game_id);
    auto installed = games::read_record(game_folder);
    if (!installed) {
        return refused(FailureKind::Disk, "Ce jeu n'est pas installé", false, installed.error());
    }
    // Emptiness is tested first because `front()` needs an element. A chain from another version
    // cannot be applied here, but the full package does not depend on the installed version.
    if (offer.patches.empty() || offer.patches.front().from != installed->version) {
        return refused(FailureKind::Package, "Aucune mise à jour de cette version n'est proposée", true);
    }
    std::uint64_t total = 0;
    for (const auto& step : offer.patches) {
        total += step.size;
    }
    const auto have = games::update_partial_bytes(folders, offer);
    // Only the bytes still to come need room: with 100 in total and 30 already there, 70 are asked
    // for. The `min` keeps the unsigned subtraction from wrapping round when more is there than
    // the offer announces.
    if (auto space = games::check_free_space(folders, total - std::min(have, total), 0); !space) {
        return given_up(folders, game_id, space.error());
    }
    std::uint64_t done_before = 0;
    auto record = std::move(installed).value();
    std::filesystem::path current = game_folder;
    for (std::size_t i = 0; i < offer.patches.size(); ++i) {
        const auto& step = offer.patches[i];
        const auto downloads = games::patch_download_folders(folders, game_id, i);
        // The patch is described as a package so that the package download can fetch it. Version,
        // size, signature and address are the step's own; only `installed_size` comes from the
        // full package.
        const games::PackageOffer as_download{
            game_id, step.version, step.size, offer.package.installed_size, step.signature, step.url};
        // Shifts the step's progress by the steps before it, so the caller sees one download: with
        // patches of 100 and 50 bytes, 20 bytes into the second is reported as 120 of 150.
        const games::ProgressSink counted = [&](const games::Progress& progress) {
            if (on_progress) {
                auto whole = progress;
                whole.done = done_before + progress.done;
                whole.total = total;
                on_progress(whole);
            }
        };
        auto downloaded = games::download_package(downloads, as_download, settings.transfer, stop, counted);
        if (!downloaded) {
            // Cancelled, or judged useless by the download itself (larger than announced, a
            // disk that failed it): nothing of the update is kept.
            const auto kind = downloaded.error().kind;
            if (kind == FailureKind::Cancelled || kind == FailureKind::Package || kind == FailureKind::Disk) {
                return given_up(folders, game_id, downloaded.error());
            }
            // As for a package: what arrived stays for the retry. Staging is made again from
            // the downloads.
            if (current != game_folder) {
                remove_tree(current);
            }
            // A pause during the download ends here too, since its kind is not among those above.
            return Error(PatchUpdateFailure{downloaded.error(), false});
        }
        update_checkpoint("downloaded");
        // Done before the patch is opened, so no manifest is decoded from a file whose signature
        // was not checked. `record.version` is the version the previous round produced, which ties
        // each patch to its place in the chain.
        auto promise = games::check_patch_signature(
            downloaded->file, downloaded->digest, step.signature, settings.games_pubkey,
            {game_id, settings.platform, record.version, step.version});
        if (!promise) {
            return given_up(folders, game_id, promise.error());
        }
        auto patch = PatchFile::open(downloaded->file);
        if (!patch) {
            games::remove_update_leftovers(folders, game_id);
            return refused_patch(patch.error());
        }
        // Asked only now because the manifest tells which files will be written.
        if (auto space = games::check_free_space(folders, 0, staged_bytes(patch->manifest())); !space) {
            return given_up(folders, game_id, space.error());
        }
        const auto staging = games::staging_folder(folders, game_id, i);
        // An earlier attempt may have ended halfway through this folder; its files must not mix
        // with the new ones.
        remove_tree(staging);
        auto staged = apply_patch(current, record, *patch, staging);
        // In the first round `current` is the game's own folder, which has to survive. Later it is
        // a staging that is no longer needed, whether the patch applied or not.
        if (current != game_folder) {
            remove_tree(current); // the previous step's staging, now made into this one
        }
        if (!staged) {
            games::remove_update_leftovers(folders, game_id);
            return refused_patch(staged.error());
        }
        update_checkpoint("staged");
        // Version and launch file come from the signed promise, the file list and installed size
        // from what was really staged. The next patch is applied against this record, so it has to
        // be replaced together with `current`.
        record = games::InstalledRecord{game_id,
                                        promise->result.version,
                                        promise->result.launch,
                                        offer.package.size,
                                        staged->installed_size,
                                        std::move(staged->files)};
        current = staging;
        done_before += step.size;
    }
    // Written before the exchange, so that the new files and their record take effect together.
    if (auto written = games::write_record(current, record); !written) {
        games::remove_update_leftovers(folders, game_id);
        return refused(FailureKind::Disk, "Écriture impossible dans le dossier des jeux", false,
                       written.error());
    }
    update_checkpoint("record-staged");
    // Starts as an error, so a gate that returns true without running the exchange is not mistaken
    // for a finished switch.
    Result<Ok> exchanged = Error(std::string("not switched"));
    // Captures locals by reference, so a gate has to run it before returning and must not keep it.
    const auto exchange = [&] {
        update_checkpoint("switching");
        exchanged = platform::exchange_folders(game_folder, current);
    };
    if (!gate) {
        exchange();
    } else if (!gate(game_id, stop, exchange)) {
        // Asked to stop while the game ran: the staging is made again from the downloads.
        const auto why =
            stop.load() == games::StopRequest::Cancel ? FailureKind::Cancelled : FailureKind::Paused;
        // Needed here because `given_up` removes nothing after a pause.
        remove_tree(current);
        return given_up(
            folders, game_id,
            GameFailure{why,
                        why == FailureKind::Paused ? "Téléchargement en pause" : "Installation annulée",
                        games::PackageFault::None,
                        {}});
    }
    if (!exchanged) {
        games::remove_update_leftovers(folders, game_id);
        return refused(FailureKind::Disk, "Écriture impossible dans le dossier des jeux", false,
                       exchanged.error());
    }
    update_checkpoint("switched");
    remove_tree(current); // the old version, under the staging name now
    update_checkpoint("old-removed");
    games::remove_update_leftovers(folders, game_id);
    update_checkpoint("tidied");
    return record;
}

} // namespace brambledock::patching
