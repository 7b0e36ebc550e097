#include "assets/request_path.h"

#include "assets/origin.h"

#include <array>
#include <optional>

namespace brambledock::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" with two hexadecimal digits becomes that byte; a "%" without them stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without NUL.
bool is_text_without_nul(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0, minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            length = 2, code = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, code = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, code = lead & 0x07, minimum = 0x10000;
        else
            return false;
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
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
    std::string decoded = percent_decode(path);
    if (!is_text_without_nul(decoded))
        decoded.clear(); // names no file: the entry page answers

    if (decoded.empty())
        return "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

std::string key_form(std::string_view path) {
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
    for (const auto& candidate : candidates) {
        const auto key = key_form(candidate);
        for (const auto& file : table)
            if (file.path == key)
                return &file;
    }
    return nullptr;
}

} // namespace brambledock::assets
