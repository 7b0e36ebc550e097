// Whether one entry of a game package may be unpacked, given the entries before it: the one
// judgement the program makes while it unpacks and the store makes when a package is
// published, so that a publisher learns at once what every player's program would refuse.
#pragma once

#include "common/result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::release {

// An entry as the archive reader gives it: its name, its file type (the S_IFMT bits, as
// libarchive's AE_IF* constants), a symbolic link's target, a hard link's earlier entry.
struct ArchiveEntryFacts {
    std::string_view name;
    unsigned filetype = 0;
    std::optional<std::string_view> symlink;
    std::optional<std::string_view> hardlink;
};

enum class EntryRefusal {
    BadName,            // a name the program refuses (see normalised_entry_path)
    NotFileOrFolder,    // a device, a FIFO, a socket…
    Clash,              // a second entry of one name, or an entry inside a file
    InsideALink,        // an entry whose folder is a link: it would be written through it
    LinkOut,            // a symbolic link that may lead out of the game's folder
    HardLinkNotEarlier, // a hard link to anything but an earlier file of the archive
};

struct RefusedEntry {
    EntryRefusal why = EntryRefusal::BadName;
    std::string detail; // English, naming the entry, for the operator or the error output
};

enum class EntryType { File, Folder, Symlink };

// What an admitted entry is: its normalised name, and for a symbolic link where it leads
// (components from the game's folder, every earlier link on the way followed).
struct AdmittedEntry {
    std::string name;
    EntryType type = EntryType::File;
    std::optional<std::string> hardlink; // the earlier file a hard link shares
    std::vector<std::string> leads_to;
};

// The entries admitted so far, folders implied by their names included.
class EarlierEntries {
public:
    void add(const AdmittedEntry& entry);
    const AdmittedEntry* find(const std::string& name) const;

private:
    std::map<std::string, AdmittedEntry> m_entries;
};

// The judgement itself. A symbolic link is followed within the folder component by
// component, through the links before it; a ".." may only climb out of a folder the
// archive has already made (a name not yet seen could still become a link). A hard link
// must name an earlier file.
Result<AdmittedEntry, RefusedEntry> check_archive_entry(const ArchiveEntryFacts& entry,
                                                        const EarlierEntries& earlier);

// The same, remembering the entry when it is admitted.
Result<AdmittedEntry, RefusedEntry> admit_archive_entry(const ArchiveEntryFacts& entry,
                                                        EarlierEntries& earlier);

// "a link out of the game's folder", the reason an operator reads.
std::string_view refusal_reason(EntryRefusal why);

} // namespace brambledock::release
