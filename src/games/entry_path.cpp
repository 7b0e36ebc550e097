/*
 * Reduces an entry name to a plain relative path, so "./a//b/" becomes "a/b", and refuses names
 * that are absolute, climb with ".." or hold characters it does not allow.
 */
#include "games/entry_path.h"

#include <algorithm>

namespace brambledock::games {

Result<std::string> normalised_entry_path(std::string_view name) {
    if (name.empty()) {
        return Error("an entry has no name");
    }
    const auto quoted = "« " + std::string(name) + " »";
    if (name.front() == '/') {
        return Error("absolute entry name " + quoted);
    }
    for (const char c : name) {
        if (c == '\\' || c == ':') {
            return Error("entry name with a backslash or a colon " + quoted);
        }
        // The cast matters where char is signed: bytes of accented UTF-8 letters would be negative
        // and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return Error("entry name with a control character");
        }
    }
    std::string normalised;
    std::size_t start = 0;
    // After a trailing slash start equals the size; substr then gives an empty part, which is
    // skipped.
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // Refused wherever it stands, so "a/../b" is not folded into "b".
        if (part == "..") {
            return Error("entry name leading out of the folder " + quoted);
        }
        if (!normalised.empty()) {
            normalised += '/';
        }
        normalised += part;
    }
    if (normalised.empty()) {
        return Error("an entry names only the root folder");
    }
    return normalised;
}

} // namespace brambledock::games
