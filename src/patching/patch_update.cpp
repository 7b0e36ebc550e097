#include "patching/patch_update.h"

#include "games/updates/patch_signature.h"
#include "patching/patch_apply.h"
#include "patching/patch_file.h"

#include <system_error>
#include <vector>

namespace brambledock::patching {

namespace {

using games::FailureKind;
using games::GameFailure;

// Each step downloads under a folder of its own, so that its partial file and what is known
// of it never meet the package's or another step's.
games::GameFolders step_folders(const games::GameFolders& folders, std::int64_t game_id, std::size_t step) {
    return games::GameFolders(folders.partial() /
                              (std::to_string(game_id) + ".update-" + std::to_string(step)));
}

std::filesystem::path staging_of(const games::GameFolders& folders, std::int64_t game_id, std::size_t step) {
    return folders.partial() / (std::to_string(game_id) + ".staged-" + std::to_string(step));
}

Error<PatchUpdateFailure> refused(FailureKind kind, std::string text, bool use_package = false,
                                  std::string detail = {}) {
    return Error(PatchUpdateFailure{
        GameFailure{kind, std::move(text), games::PackageFault::None, std::move(detail)}, use_package});
}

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

void remove_tree(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace

PatchUpdateResult<games::InstalledRecord>
update_with_patches(const games::GameFolders& folders, const games::UpdateOffer& offer,
                    const PatchUpdateSettings& settings, const games::StopFlag& stop,
                    const games::ProgressSink& on_progress, const BeforeSwitch& before_switch) {
    const auto game_id = offer.package.game_id;
    const auto game_folder = folders.game(game_id);
    auto installed = games::read_record(game_folder);
    if (!installed) {
        return refused(FailureKind::Disk, "Ce jeu n'est pas installé", false, installed.error());
    }
    if (offer.patches.empty() || offer.patches.front().from != installed->version) {
        return refused(FailureKind::Package, "Aucune mise à jour de cette version n'est proposée", true);
    }
    std::uint64_t total = 0;
    for (const auto& step : offer.patches) {
        total += step.size;
    }
    std::uint64_t done_before = 0;
    auto record = std::move(installed).value();
    std::filesystem::path current = game_folder;
    for (std::size_t i = 0; i < offer.patches.size(); ++i) {
        const auto& step = offer.patches[i];
        const auto downloads = step_folders(folders, game_id, i);
        const games::PackageOffer as_download{
            game_id, step.version, step.size, offer.package.installed_size, step.signature, step.url};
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
            // A paused step keeps its partial file for the next attempt; nothing else is kept.
            if (downloaded.error().kind != FailureKind::Paused) {
                remove_update_leftovers(folders, game_id);
            }
            return Error(PatchUpdateFailure{downloaded.error(), false});
        }
        auto promise = games::check_patch_signature(
            downloaded->file, downloaded->digest, step.signature, settings.games_pubkey,
            {game_id, settings.platform, record.version, step.version});
        if (!promise) {
            remove_update_leftovers(folders, game_id);
            return Error(PatchUpdateFailure{promise.error(), false});
        }
        auto patch = PatchFile::open(downloaded->file);
        if (!patch) {
            remove_update_leftovers(folders, game_id);
            return refused_patch(patch.error());
        }
        const auto staging = staging_of(folders, game_id, i);
        remove_tree(staging);
        auto staged = apply_patch(current, record, *patch, staging);
        if (current != game_folder) {
            remove_tree(current); // the previous step's staging, now made into this one
        }
        if (!staged) {
            remove_update_leftovers(folders, game_id);
            return refused_patch(staged.error());
        }
        record = games::InstalledRecord{game_id,
                                        promise->result.version,
                                        promise->result.launch,
                                        offer.package.size,
                                        staged->installed_size,
                                        std::move(staged->files)};
        current = staging;
        done_before += step.size;
    }
    if (auto written = games::write_record(current, record); !written) {
        remove_update_leftovers(folders, game_id);
        return refused(FailureKind::Disk, "Écriture impossible dans le dossier des jeux", false,
                       written.error());
    }
    if (before_switch) {
        before_switch();
    }
    if (auto switched = switch_to_staged(game_folder, current); !switched) {
        remove_update_leftovers(folders, game_id);
        return refused_patch(switched.error());
    }
    remove_update_leftovers(folders, game_id);
    return record;
}

void remove_update_leftovers(const games::GameFolders& folders, std::int64_t game_id) {
    std::error_code error;
    const auto prefix = std::to_string(game_id) + ".";
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(folders.partial(), error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix + "update-") || name.starts_with(prefix + "staged-")) {
            leftovers.push_back(entry.path());
        }
    }
    for (const auto& path : leftovers) {
        remove_tree(path);
    }
}

} // namespace brambledock::patching
