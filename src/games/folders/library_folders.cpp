/*
 * Decides whether a folder may become a further game library, and puts paths in a form that can be
 * compared. Comparisons go through resolved paths, so a link and its target count as one place.
 * The write probe touches the disk and comes last, once the cheaper checks have passed.
 */
#include "games/folders/library_folders.h"

#include <fstream>
#include <random>
#include <string>

namespace brambledock::games {

namespace {

// The path as the system resolves it (links followed where they exist), so that two spellings
// of one folder compare equal.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    const auto normal = std::filesystem::weakly_canonical(path, error);
    // If the system cannot resolve the path, the spelling given is normalised and used instead.
    return normal_folder(error ? path : normal);
}

// Writing is the only sure test (permissions, read-only mounts, access lists): a small file
// written and removed.
bool can_write_into(const std::filesystem::path& folder) {
    std::random_device random;
    const auto probe = folder / (".brambledock-probe-" + std::to_string(random()));
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) {
            return false;
        }
        out << "x";
        // Closing flushes the byte, so a full disk shows up here and not unnoticed in the
        // destructor.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(probe, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::remove(probe, error);
    // A probe that cannot be removed counts as a refusal too.
    return !error;
}

} // namespace

std::filesystem::path normal_folder(const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    // "/a/b/" ends in an empty file name, so its parent "/a/b" is taken; "/" has no relative part
    // and stays.
    if (normal.has_relative_path() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal;
}

std::filesystem::path games_root_of_added(const std::filesystem::path& folder) {
    return folder / "games";
}

bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const auto a = resolved(inner);
    const auto b = resolved(outer);
    auto in = a.begin();
    // Compares whole components, not characters: "/a/bc" is not inside "/a/b". Equal paths run out
    // together and count as within.
    for (auto out = b.begin(); out != b.end(); ++out) {
        if (in == a.end() || *in != *out) {
            return false;
        }
        ++in;
    }
    return true;
}

Result<std::filesystem::path> check_added_folder(const std::filesystem::path& folder,
                                                 const std::vector<std::filesystem::path>& existing) {
    if (folder.empty() || !folder.is_absolute()) {
        return Error("Indiquez le chemin complet du dossier (absolu)");
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return Error("Ce dossier n'existe pas");
    }
    const auto normal = resolved(folder);
    for (const auto& other : existing) {
        // Tested both ways: with "/d/x" in the list, "/d/x/y" and "/d" are both refused.
        if (lies_within(normal, other) || lies_within(other, normal)) {
            return Error(
                "Ce dossier est déjà une bibliothèque, ou se trouve dans une autre ou en contient une");
        }
    }
    if (!can_write_into(normal)) {
        return Error("Impossible d'écrire dans ce dossier");
    }
    return normal;
}

} // namespace brambledock::games
