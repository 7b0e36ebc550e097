/*
 * Judges the entries of an archive one at a time against those admitted before.
 * check_archive_entry normalises the name, settles the type, looks for clashes at the name and its
 * parent folders, then resolves links; admit_archive_entry does the same and records the outcome
 * in EarlierEntries, which the next call reads. The verdict therefore depends on order: entries
 * must be given as the archive holds them.
 */
#include "release/archive_entry_check.h"

#include "release/entry_path.h"

#include <algorithm>

namespace brambledock::release {

namespace {

// The file types of the archive formats (POSIX's S_IFMT values, which libarchive keeps).
constexpr unsigned type_file = 0100000;
constexpr unsigned type_folder = 0040000;
constexpr unsigned type_symlink = 0120000;

// Joins the first `count` parts into a key for EarlierEntries: of a, b and c, a count of 2 gives
// "a/b". A count of 0 gives an empty text.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            path += '/';
        }
        path += parts[i];
    }
    return path;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running up to and including path.size() keeps empty components: "a//b" gives "a", "" and
    // "b", and an empty path gives one empty component, so the result is never an empty list.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

Error<RefusedEntry> refuse(EntryRefusal why, const std::string& name, std::string_view more = {}) {
    return Error(RefusedEntry{why, std::string(refusal_reason(why)) + ": " + name +
                                       (more.empty() ? "" : " (" + std::string(more) + ")")});
}

// Where the link at `own` (its components) leads when it reads `target`, or why that
// cannot be told within the folder. Climbing is allowed only out of what is a folder
// now: the link's own folders, or folders of earlier entries, which nothing can later
// turn into links.
Result<std::vector<std::string>, std::string> follow(const std::vector<std::string>& own,
                                                     std::string_view target, const EarlierEntries& earlier) {
    if (target.empty() || target.front() == '/') {
        return Error(std::string("its target is empty or absolute"));
    }
    for (const char c : target) {
        // Windows reads a backslash as a separator and a colon as a drive.
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
            return Error(std::string("its target holds a backslash, a colon or a control character"));
        }
    }
    // A target is read from the folder that holds the link, hence all of the link's components but
    // the last. `own` must have at least one.
    std::vector<std::string> at(own.begin(), own.end() - 1);
    const auto is_folder = [&](const std::vector<std::string>& path) {
        // The folders above the link count even when no earlier entry named them, since admitting
        // the link makes them folders.
        if (path.size() < own.size() && std::equal(path.begin(), path.end(), own.begin())) {
            return true;
        }
        const auto* known = earlier.find(joined(path, path.size()));
        return known != nullptr && known->type == EntryType::Folder;
    };
    for (const auto& part : components(target)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // An empty `at` stands for the game's folder itself; a link may lead there but not
            // above it.
            if (at.empty()) {
                return Error(std::string("it climbs above the game's folder"));
            }
            if (!is_folder(at)) {
                return Error("it climbs out of " + joined(at, at.size()) + ", not a folder of the archive");
            }
            at.pop_back();
            continue;
        }
        at.push_back(part);
        if (const auto* known = earlier.find(joined(at, at.size()));
            known && known->type == EntryType::Symlink) {
            // leads_to already has the links admitted before that one followed, so it replaces the
            // path in one step. With "deep" leading to a/b/c, "deep/../.." goes to a/b/c, a/b,
            // then a.
            at = known->leads_to;
        }
    }
    return at;
}

} // namespace

void EarlierEntries::add(const AdmittedEntry& entry) {
    const auto parts = components(entry.name);
    // The folders a name implies are recorded too: "lib/x/a.so" adds "lib" and "lib/x".
    // try_emplace leaves a folder already known as it is, while the entry itself replaces whatever
    // stood under its name.
    for (std::size_t count = 1; count < parts.size(); ++count) {
        AdmittedEntry folder;
        folder.name = joined(parts, count);
        folder.type = EntryType::Folder;
        m_entries.try_emplace(folder.name, std::move(folder));
    }
    m_entries.insert_or_assign(entry.name, entry);
}

const AdmittedEntry* EarlierEntries::find(const std::string& name) const {
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

Result<AdmittedEntry, RefusedEntry> check_archive_entry(const ArchiveEntryFacts& entry,
                                                        const EarlierEntries& earlier) {
    auto normalised = normalised_entry_path(entry.name);
    if (!normalised) {
        return Error(RefusedEntry{EntryRefusal::BadName, std::string(refusal_reason(EntryRefusal::BadName)) +
                                                             ": " + normalised.error()});
    }
    AdmittedEntry admitted;
    admitted.name = std::move(normalised).value();
    const auto& name = admitted.name;
    // Asked before the file type, so a hard link counts as a file whatever type the archive gives
    // it, even 0.
    if (entry.hardlink) {
        admitted.type = EntryType::File;
    } else if (entry.filetype == type_symlink) {
        admitted.type = EntryType::Symlink;
    } else if (entry.filetype == type_folder) {
        admitted.type = EntryType::Folder;
    } else if (entry.filetype == type_file) {
        admitted.type = EntryType::File;
    } else {
        return refuse(EntryRefusal::NotFileOrFolder, name);
    }

    const auto parts = components(name);
    // Looks up the parents from the outermost in: for "a/b/c", first "a", then "a/b". An unknown
    // parent is no obstacle, as add() will record it as a folder.
    for (std::size_t count = 1; count < parts.size(); ++count) {
        if (const auto* known = earlier.find(joined(parts, count));
            known && known->type != EntryType::Folder) {
            return refuse(known->type == EntryType::Symlink ? EntryRefusal::InsideALink : EntryRefusal::Clash,
                          name, joined(parts, count));
        }
    }
    // Only a folder may be named again, and only as a folder. Implied folders count here, so a
    // link "bin" after "bin/game" is a clash.
    if (const auto* known = earlier.find(name);
        known && (known->type != EntryType::Folder || admitted.type != EntryType::Folder)) {
        return refuse(EntryRefusal::Clash, name, "named twice");
    }

    if (entry.hardlink) {
        // The target is normalised as names are, so "./lib/b.so" finds lib/b.so, while an absolute
        // target or one with ".." finds nothing and is refused.
        const auto target = normalised_entry_path(*entry.hardlink);
        const auto* known = target ? earlier.find(*target) : nullptr;
        if (known == nullptr || known->type != EntryType::File) {
            return refuse(EntryRefusal::HardLinkNotEarlier, name, std::string(*entry.hardlink));
        }
        // Points at the first file of a chain: with b linked to a, a link c to b gets a. One step
        // is enough, because b's own hardlink was settled the same way.
        admitted.hardlink = known->hardlink.value_or(known->name);
    } else if (admitted.type == EntryType::Symlink) {
        // A symbolic link without a target is treated as one with an empty target, which follow
        // refuses.
        auto leads = follow(parts, entry.symlink.value_or(""), earlier);
        if (!leads) {
            return refuse(EntryRefusal::LinkOut, name, leads.error());
        }
        admitted.leads_to = std::move(leads).value();
    }
    return admitted;
}

Result<AdmittedEntry, RefusedEntry> admit_archive_entry(const ArchiveEntryFacts& entry,
                                                        EarlierEntries& earlier) {
    auto admitted = check_archive_entry(entry, earlier);
    if (admitted) {
        // Only an admitted entry is remembered; a refusal leaves `earlier` as it was.
        earlier.add(*admitted);
    }
    return admitted;
}

std::string_view refusal_reason(EntryRefusal why) {
    // Without a default, a compiler can warn of a reason not listed here. The last one breaks to
    // the final return, so the function has a text to give on every path.
    switch (why) {
    case EntryRefusal::BadName:
        return "an entry name the program refuses";
    case EntryRefusal::NotFileOrFolder:
        return "an entry that is neither a file, a folder nor a link";
    case EntryRefusal::Clash:
        return "two entries in one place";
    case EntryRefusal::InsideALink:
        return "an entry inside a link";
    case EntryRefusal::LinkOut:
        return "a link out of the game's folder";
    case EntryRefusal::HardLinkNotEarlier:
        break;
    }
    return "a hard link to no earlier file of the package";
}

} // namespace brambledock::release
