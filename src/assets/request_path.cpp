/*
 * Turns an address into a path, and a path into a table entry, in two separate steps.
 * requested_path cuts and decodes the address; find_packed_file then tries several spellings of
 * the result, each passed through key_form. Callers can therefore also use the decoded path on its
 * own.
 */
#include "assets/request_path.h"

#include "assets/origin.h"
#include "common/percent_decode.h"
#include "common/utf8.h"

#include <array>
#include <optional>

namespace brambledock::assets {
namespace {

// Text that names a file: UTF-8 without NUL.
bool names_a_file(std::string_view bytes) {
    return bytes.find('\0') == std::string_view::npos && is_valid_utf8(bytes);
}

} // namespace

std::string requested_path(std::string_view uri) {
    if (const auto cut = uri.find_first_of("?#"); cut != std::string_view::npos)
        uri = uri.substr(0, cut);

    std::string_view path;
    if (uri.starts_with(interface_origin)) {
        const auto rest = uri.substr(interface_origin.size());
        // "bramble://localhostile/x" is another host, not a path of ours.
        if (rest.empty() || rest.front() == '/')
            path = rest;
    }

    if (path.ends_with('/'))
        path.remove_suffix(1);
    // Decoding comes after the cut at "?" or "#", so an escaped %3F stays part of the path.
    std::string decoded = percent_decode(path);
    if (!names_a_file(decoded))
        decoded.clear(); // names no file: the entry page answers

    if (decoded.empty())
        return "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

std::string key_form(std::string_view path) {
    // Starting with "/" keeps back() valid and absorbs leading separators: "//a" gives "/a".
    std::string key = "/";
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (key.back() != '/')
                key.push_back('/');
        } else {
            key.push_back(c);
        }
    }
    return key;
}

const PackedFile* find_packed_file(PackedTable table, std::string_view path) {
    const std::string base(path);
    const std::array<std::string, 4> candidates = {base, base + ".html", base + "/index.html", "index.html"};
    // Candidates form the outer loop, so their order decides, not the table's. The result points
    // into the table's storage.
    for (const auto& candidate : candidates) {
        const auto key = key_form(candidate);
        for (const auto& file : table)
            if (file.path == key)
                return &file;
    }
    return nullptr;
}

} // namespace brambledock::assets
