#include "patching/patch_apply.h"

#include "common/utf8_path.h"
#include "patching/frame_decoder.h"
#include "patching/parallel_work.h"
#include "patching/update_checkpoints.h"
#include "platform/files/folder_exchange.h"
#include "platform/files/mapped_output_file.h"
#include "release/content_digest.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace brambledock::patching {

namespace {

namespace fs = std::filesystem;
using release::PatchSource;

fs::perms file_mode(bool executable) {
    return executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
}

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

bool owner_executable(const fs::path& path) {
    std::error_code error;
    return (fs::status(path, error).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Removes the staging folder unless the work succeeded; hard links in it are the installed
// files' second names, so removing it leaves the installed game untouched.
class StagingGuard {
public:
    explicit StagingGuard(fs::path folder) : m_folder(std::move(folder)) {}
    ~StagingGuard() {
        if (!m_kept) {
            std::error_code ignored;
            fs::remove_all(m_folder, ignored);
        }
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    void keep() { m_kept = true; }

private:
    fs::path m_folder;
    bool m_kept = false;
};

Error<PatchFailure> disk(const std::string& text) {
    return patch_failure(PatchFailureKind::Disk, text);
}

// The folders above `relative` in `root`, made private like an installed game's.
PatchResult<Ok> make_parents(const fs::path& root, const fs::path& relative) {
    fs::path folder = root;
    const auto parent = relative.parent_path();
    for (const auto& part : parent) {
        folder /= part;
        std::error_code error;
        if (fs::create_directory(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, error);
        }
        if (error || !fs::is_directory(fs::symlink_status(folder, error))) {
            return disk("cannot make the folder " + folder.string());
        }
    }
    return Ok{};
}

// A hard link when the mode stays (a link shares it with the installed file), else a copy.
PatchResult<Ok> link_or_copy(const fs::path& from, const fs::path& to, bool executable) {
    std::error_code error;
    if (owner_executable(from) == executable) {
        fs::create_hard_link(from, to, error);
        if (!error) {
            return Ok{};
        }
    }
    error.clear();
    fs::copy_file(from, to, error);
    if (!error) {
        fs::permissions(to, file_mode(executable), error);
    }
    if (error) {
        return disk("cannot copy " + from.string() + " into the staging folder: " + error.message());
    }
    return Ok{};
}

std::string listed(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) {
        text += (text.empty() ? "" : ", ") + path;
    }
    return text;
}

// The patch is for the installed version when every file it takes from there is, by the
// record, the file it expects.
PatchResult<Ok> check_made_from(const release::PatchManifest& manifest,
                                const std::map<std::string, const games::InstalledFile*>& installed) {
    for (const auto& file : manifest.files) {
        if (file.source == PatchSource::Whole) {
            continue;
        }
        const auto found = installed.find(file.from);
        if (found == installed.end()) {
            return patch_failure(PatchFailureKind::NotForInstalled,
                                 "the patch takes " + file.from +
                                     " from the installed version, which has no such file");
        }
        const auto& expected_size = file.source == PatchSource::Delta ? file.from_size : file.size;
        const auto& expected_digest = file.source == PatchSource::Delta ? file.from_digest : file.digest;
        if (found->second->size != expected_size || found->second->digest != expected_digest) {
            return patch_failure(PatchFailureKind::NotForInstalled,
                                 "the patch expects another " + file.from + " than the installed version's");
        }
    }
    return Ok{};
}

// A file the patch decodes (a delta against `prefix`, or a whole file) into `target`.
PatchResult<std::string> decode_into(const fs::path& target, const release::PatchFile& file,
                                     std::span<const std::byte> payload, std::span<const std::byte> prefix) {
    auto output = platform::MappedOutputFile::create(target, file.size, file_mode(file.executable));
    if (!output) {
        return disk(output.error());
    }
    if (auto decoded = decode_frame(payload, prefix, output->bytes()); !decoded) {
        return patch_failure(PatchFailureKind::Malformed,
                             "the patch's data for " + file.path + ": " + decoded.error());
    }
    auto digest = release::content_digest_hex(output->bytes());
    if (auto closed = output->close(); !closed) {
        return disk(closed.error());
    }
    return digest;
}

// How one file of the new version came out of its work.
struct FileOutcome {
    enum class Kind { Made, Damaged, Failed } kind = Kind::Made;
    PatchFailure failure; // Failed
};

FileOutcome failed(Error<PatchFailure> error) {
    return {FileOutcome::Kind::Failed, std::move(error.value)};
}

// One file of the new version made in the staging folder (its folder is there): the installed
// file linked (or copied) and checked, or its patch decoded and the result checked.
FileOutcome build_file(const fs::path& game_folder, const fs::path& staging, const PatchFile& patch,
                       const release::PatchFile& file) {
    const auto target = staging / path_from_utf8(file.path);
    const auto source = game_folder / path_from_utf8(file.from);
    if (file.source != PatchSource::Whole && !is_plain_file(source)) {
        return {FileOutcome::Kind::Damaged, {}};
    }
    if (file.source == PatchSource::Installed) {
        if (auto linked = link_or_copy(source, target, file.executable); !linked) {
            return failed(Error(linked.error()));
        }
        // The staged file is the installed one (or its copy): its digest checks both.
        if (games::file_digest(target) != file.digest) {
            return {FileOutcome::Kind::Damaged, {}};
        }
        return {};
    }
    std::optional<platform::MappedFile> prefix;
    if (file.source == PatchSource::Delta) {
        auto mapped = platform::MappedFile::open_read_only(source);
        if (!mapped) {
            return failed(disk(mapped.error()));
        }
        if (mapped->bytes().size() != file.from_size) {
            return {FileOutcome::Kind::Damaged, {}};
        }
        prefix.emplace(std::move(mapped).value());
    }
    auto made = decode_into(target, file, patch.payload(file),
                            prefix ? prefix->bytes() : std::span<const std::byte>{});
    if (made && *made == file.digest) {
        return {};
    }
    // A delta made on another file than the installed one cannot give the right result: the
    // result's digest checks the installed file too. Only when it fails is the installed file
    // hashed, to tell a damaged installed file (which a repair mends) from a wrong patch.
    if (prefix && release::content_digest_hex(prefix->bytes()) != file.from_digest) {
        return {FileOutcome::Kind::Damaged, {}};
    }
    if (!made) {
        return failed(Error(made.error()));
    }
    return failed(patch_failure(PatchFailureKind::ResultMismatch,
                                file.path + " as the patch makes it does not match its manifest"));
}

// Up to this many files are made at once: hashing and decoding are what an update waits on,
// and each takes one core; a few more stay free for the rest of the machine.
constexpr unsigned max_threads = 4;

unsigned thread_count() {
    return std::clamp(std::thread::hardware_concurrency(), 1U, max_threads);
}

// Files of the game's folder that neither version knows, carried over as they are.
PatchResult<Ok> carry_over(const fs::path& game_folder, const fs::path& staging,
                           const std::set<std::string>& known, const std::set<std::string>& staged_entries) {
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(game_folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const auto relative = entry->path().lexically_relative(game_folder);
        const auto name = generic_utf8(relative);
        const auto status = entry->symlink_status(error);
        if (error) {
            break;
        }
        if (fs::is_directory(status) || known.contains(name)) {
            continue;
        }
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
            continue; // sockets and pipes a running game left mean nothing once it stops
        }
        for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            if (staged_entries.contains(name.substr(0, slash))) {
                return patch_failure(PatchFailureKind::InTheWay,
                                     "the game's file " + name +
                                         " lies inside what the new version makes a file");
            }
        }
        const auto target = staging / relative;
        if (fs::exists(fs::symlink_status(target, error))) {
            return patch_failure(PatchFailureKind::InTheWay,
                                 "the game's file " + name + " is where the new version puts a folder");
        }
        if (auto parents = make_parents(staging, relative); !parents) {
            return parents;
        }
        if (fs::is_symlink(status)) {
            fs::create_symlink(fs::read_symlink(entry->path(), error), target, error);
            if (error) {
                return disk("cannot carry the link " + name + " over: " + error.message());
            }
        } else if (auto carried = link_or_copy(entry->path(), target, owner_executable(entry->path()));
                   !carried) {
            return carried;
        }
    }
    if (error) {
        return disk("cannot read the game's folder " + game_folder.string() + ": " + error.message());
    }
    return Ok{};
}

// What is in the staging folder, checked against the manifest once everything is there.
PatchResult<Ok> check_staged(const fs::path& staging, const release::PatchManifest& manifest) {
    std::error_code error;
    for (const auto& file : manifest.files) {
        const auto path = staging / path_from_utf8(file.path);
        if (!is_plain_file(path) || fs::file_size(path, error) != file.size) {
            return patch_failure(PatchFailureKind::ResultMismatch,
                                 file.path + " is not in the staging folder as made");
        }
    }
    for (const auto& link : manifest.links) {
        const auto path = staging / path_from_utf8(link.path);
        if (!fs::is_symlink(fs::symlink_status(path, error)) ||
            generic_utf8(fs::read_symlink(path, error)) != link.target) {
            return patch_failure(PatchFailureKind::ResultMismatch,
                                 link.path + " is not in the staging folder as made");
        }
    }
    return Ok{};
}

} // namespace

PatchResult<StagedVersion> apply_patch(const fs::path& game_folder, const games::InstalledRecord& record,
                                       const PatchFile& patch, const fs::path& staging) {
    const auto& manifest = patch.manifest();
    std::map<std::string, const games::InstalledFile*> installed;
    for (const auto& file : record.files) {
        installed.emplace(file.path, &file);
    }
    if (auto made_from = check_made_from(manifest, installed); !made_from) {
        return Error(made_from.error());
    }
    std::error_code error;
    if (fs::exists(fs::symlink_status(staging, error))) {
        return disk("the staging folder " + staging.string() + " is already there");
    }
    if (!fs::create_directory(staging, error) || error) {
        return disk("cannot make the staging folder " + staging.string());
    }
    fs::permissions(staging, fs::perms::owner_all, error);
    StagingGuard guard(staging);

    // The folders first, in order; then the files, each its own work, the largest first.
    for (const auto& file : manifest.files) {
        if (auto parents = make_parents(staging, path_from_utf8(file.path)); !parents) {
            return Error(parents.error());
        }
    }
    std::vector<std::size_t> order(manifest.files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return manifest.files[a].size > manifest.files[b].size;
    });
    std::vector<FileOutcome> outcomes(manifest.files.size());
    run_in_parallel(order, thread_count(), [&](std::size_t i) {
        outcomes[i] = build_file(game_folder, staging, patch, manifest.files[i]);
    });

    // Read in the manifest's order: every damaged installed file is named, so that a repair
    // fetches them all; other failures count only before the first damage, as the work would
    // have stopped there.
    StagedVersion staged;
    std::vector<std::string> damaged;
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        const auto& file = manifest.files[i];
        auto& outcome = outcomes[i];
        if (outcome.kind == FileOutcome::Kind::Damaged) {
            damaged.push_back(file.from);
            continue;
        }
        if (outcome.kind == FileOutcome::Kind::Failed) {
            if (damaged.empty()) {
                return Error(std::move(outcome.failure));
            }
            continue;
        }
        staged.files.push_back({file.path, file.size, file.digest});
        staged.installed_size += file.size;
    }
    if (!damaged.empty()) {
        return patch_failure(PatchFailureKind::InstalledDamaged,
                             "installed files differ from their record: " + listed(damaged), damaged);
    }
    update_checkpoint("files-staged");
    for (const auto& link : manifest.links) {
        const auto relative = path_from_utf8(link.path);
        if (auto parents = make_parents(staging, relative); !parents) {
            return Error(parents.error());
        }
        fs::create_symlink(path_from_utf8(link.target), staging / relative, error);
        if (error) {
            return disk("cannot make the link " + link.path + ": " + error.message());
        }
    }

    std::set<std::string> known{std::string(games::record_file_name)};
    std::set<std::string> staged_entries;
    for (const auto& file : record.files) {
        known.insert(file.path);
    }
    known.insert(manifest.removed.begin(), manifest.removed.end());
    for (const auto& file : manifest.files) {
        known.insert(file.path);
        staged_entries.insert(file.path);
    }
    for (const auto& link : manifest.links) {
        known.insert(link.path);
        staged_entries.insert(link.path);
    }
    if (auto carried = carry_over(game_folder, staging, known, staged_entries); !carried) {
        return Error(carried.error());
    }
    if (auto checked = check_staged(staging, manifest); !checked) {
        return Error(checked.error());
    }
    guard.keep();
    return staged;
}

PatchResult<Ok> switch_to_staged(const fs::path& game_folder, const fs::path& staging) {
    if (auto exchanged = platform::exchange_folders(game_folder, staging); !exchanged) {
        return disk(exchanged.error());
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return Ok{};
}

} // namespace brambledock::patching
