#include "release/entry_path.h"

#include "common/case_insensitive.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace brambledock::release {

namespace {

// Names Windows reads as devices in any folder, with or without an extension: writing
// "aux.txt" there opens the device, not a file.
bool is_device_name(std::string_view part) {
    const auto stem = part.substr(0, part.find('.'));
    static constexpr std::array<std::string_view, 6> devices = {"con", "prn",    "aux",
                                                                "nul", "conin$", "conout$"};
    if (std::any_of(devices.begin(), devices.end(),
                    [&](std::string_view device) { return equals_ignoring_case(stem, device); })) {
        return true;
    }
    return stem.size() == 4 &&
           (equals_ignoring_case(stem.substr(0, 3), "com") ||
            equals_ignoring_case(stem.substr(0, 3), "lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// A component every system can hold as written: Windows drops a trailing dot or blank (so
// "game." and "game" would be one file) and keeps a few characters for its own syntax.
std::optional<std::string> unportable(std::string_view part) {
    if (part.back() == '.' || part.back() == ' ') {
        return "entry name with a component ending in a dot or a blank";
    }
    if (part.find_first_of("<>\"|?*") != std::string_view::npos) {
        return "entry name with a character Windows keeps (< > \" | ? *)";
    }
    if (is_device_name(part)) {
        return "entry name that Windows reads as a device";
    }
    return std::nullopt;
}

} // namespace

Result<std::string> normalised_entry_path(std::string_view name) {
    if (name.empty()) {
        return Error("an entry has no name");
    }
    if (!is_valid_utf8(name)) {
        return Error("entry name that is not UTF-8");
    }
    const auto quoted = "« " + std::string(name) + " »";
    if (name.front() == '/') {
        return Error("absolute entry name " + quoted);
    }
    for (const char c : name) {
        if (c == '\\' || c == ':') {
            return Error("entry name with a backslash or a colon " + quoted);
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return Error("entry name with a control character");
        }
    }
    std::string normalised;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return Error("entry name leading out of the folder " + quoted);
        }
        if (const auto why = unportable(part)) {
            return Error(*why + " " + quoted);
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

} // namespace brambledock::release
