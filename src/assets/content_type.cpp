/*
 * Finds a content type for a file from its first bytes and, failing that, from the extension of
 * the requested path. choose_content_type is the entry that joins the two: sniff_content_type
 * tries ISO media, then other containers, then the signature table, then HTML, and
 * content_type_for_extension always has an answer, text/html at worst. The order of the sniffing
 * steps matters, because the later ones are less specific and would claim files that the earlier
 * ones tell apart. No state is kept, and the views returned point to string literals, so they
 * outlive the bytes examined.
 */
#include "assets/content_type.h"

#include "common/case_insensitive.h"

#include <array>

namespace brambledock::assets {
namespace {

using namespace std::string_view_literals;

// The length is tested first, so short or empty input gives false and substr is never asked for an
// offset past the end. A 4-byte magic at offset 8 needs at least 12 bytes.
bool has_at(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// ISO base media files ("....ftyp" + brand) carry their kind in the major brand.
std::optional<std::string_view> sniff_iso_media(std::string_view bytes) {
    // The first four bytes are the size of the box and differ between files, so the test starts at
    // offset 4.
    if (!has_at(bytes, 4, "ftyp"))
        return std::nullopt;
    struct Brand {
        std::string_view brand, type;
    };
    // Brands are four characters long and the padding spaces count: "M4A " with its space is
    // compared as a whole.
    static constexpr std::array brands = {
        Brand{"avif", "image/avif"},      Brand{"avis", "image/avif"},        Brand{"heic", "image/heic"},
        Brand{"heix", "image/heic"},      Brand{"mif1", "image/heif"},        Brand{"msf1", "image/heif"},
        Brand{"M4A ", "audio/mp4"},       Brand{"M4B ", "audio/mp4"},         Brand{"M4V ", "video/x-m4v"},
        Brand{"qt  ", "video/quicktime"}, Brand{"3gp4", "video/3gpp"},        Brand{"3gp5", "video/3gpp"},
        Brand{"3g2a", "video/3gpp2"},     Brand{"crx ", "image/x-canon-cr3"},
    };
    // The brand follows "ftyp" directly, at 4 + 4 = 8. Bytes 4 to 11 reading "ftypavif" give
    // image/avif, while "ftypisom" is not listed and ends as video/mp4.
    for (const auto& [brand, type] : brands)
        if (has_at(bytes, 8, brand))
            return type;
    return "video/mp4"; // isom, iso2, mp41, mp42, avc1, dash and the rest of the family
}

// RIFF and FORM containers name their contents right after the size.
std::optional<std::string_view> sniff_container(std::string_view bytes) {
    // Bytes 4 to 7 hold the size, so the kind stands at offset 8. A RIFF file of a kind not named
    // here goes on to the later checks.
    if (has_at(bytes, 0, "RIFF")) {
        if (has_at(bytes, 8, "WEBP"))
            return "image/webp";
        if (has_at(bytes, 8, "WAVE"))
            return "audio/wav";
        if (has_at(bytes, 8, "AVI "))
            return "video/x-msvideo";
    }
    if (has_at(bytes, 0, "FORM") && (has_at(bytes, 8, "AIFF") || has_at(bytes, 8, "AIFC")))
        return "audio/aiff";
    // Matroska and WebM share EBML; WebM names itself as the document type early on.
    if (has_at(bytes, 0, "\x1A\x45\xDF\xA3"sv))
        return bytes.substr(0, 64).find("webm") != std::string_view::npos ? "video/webm" : "video/x-matroska";
    // ZIP-based formats that store their type uncompressed as the first entry.
    if (has_at(bytes, 0, "PK\x03\x04"sv) && has_at(bytes, 30, "mimetype")) {
        // The first entry's fixed header takes 30 bytes and the name "mimetype" 8 more, so the
        // stored type begins at 38 when no extra field lies between. Other ZIP files leave here
        // without a type and become application/zip through the signature table.
        static constexpr std::array zip_types = {
            "application/epub+zip"sv,
            "application/vnd.oasis.opendocument.text"sv,
            "application/vnd.oasis.opendocument.spreadsheet"sv,
            "application/vnd.oasis.opendocument.presentation"sv,
        };
        for (const auto type : zip_types)
            if (has_at(bytes, 38, type))
                return type;
    }
    return std::nullopt;
}

// One row of the table below. The magic needs the sv suffix, because a view made from a plain
// literal stops at the first zero byte: "\0asm" would become empty and match every file. Where a
// hex escape is followed by a character that is itself a hex digit, the literal is split in two,
// as between \xFD and 7zXZ, or the escape would swallow that digit.
struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
};

// Fixed byte sequences at fixed offsets; the first match wins, so longer and more
// specific sequences come before shorter ones that share their start.
constexpr std::array signatures = {
    // pictures
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "\0\0\2\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    Signature{0, "\0\0\0\x0CjP  \r\n\x87\n"sv, "image/jp2"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "gimp xcf "sv, "image/x-xcf"},
    Signature{0, "icns"sv, "image/x-icns"},
    Signature{0, "\x76\x2F\x31\x01"sv, "image/x-exr"},
    Signature{0, "AT&TFORM"sv, "image/vnd.djvu"},
    Signature{0, "BM"sv, "image/bmp"},
    // sound
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF1"sv, "audio/aac"},
    Signature{0, "\xFF\xF9"sv, "audio/aac"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    Signature{0, "MAC "sv, "audio/x-ape"},
    Signature{0, "DSD "sv, "audio/x-dsf"},
    Signature{0, "wvpk"sv, "audio/wavpack"},
    // video
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\0\0\1\xBA"sv, "video/mpeg"},
    Signature{0, "\0\0\1\xB3"sv, "video/mpeg"},
    Signature{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, "video/x-ms-asf"},
    Signature{4, "moov"sv, "video/quicktime"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{34, "LP"sv, "application/vnd.ms-fontobject"},
    // archives and compressed data
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "PK\x07\x08"sv, "application/zip"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{0, "\x04\x22\x4D\x18"sv, "application/x-lz4"},
    Signature{0, "LZIP"sv, "application/x-lzip"},
    Signature{0, "\x1F\x9D"sv, "application/x-compress"},
    Signature{0, "\x1F\xA0"sv, "application/x-compress"},
    Signature{0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    Signature{0, "\xED\xAB\xEE\xDB"sv, "application/x-rpm"},
    Signature{0, "!<arch>\ndebian"sv, "application/vnd.debian.binary-package"},
    Signature{0, "!<arch>\n"sv, "application/x-archive"},
    Signature{0, "070707"sv, "application/x-cpio"},
    Signature{0, "070701"sv, "application/x-cpio"},
    Signature{0x8001, "CD001"sv, "application/x-iso9660-image"},
    // documents and data
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!PS"sv, "application/postscript"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    Signature{0, "BEGIN:VCALENDAR"sv, "text/calendar"},
    Signature{0, "BEGIN:VCARD"sv, "text/vcard"},
    Signature{0, "d8:announce"sv, "application/x-bittorrent"},
    Signature{0, "<?xml "sv, "text/xml"},
    // programs
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
    Signature{0, "\xFE\xED\xFA\xCE"sv, "application/x-mach-binary"},
    Signature{0, "\xFE\xED\xFA\xCF"sv, "application/x-mach-binary"},
    Signature{0, "\xCE\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "dex\n"sv, "application/vnd.android.dex"},
    Signature{0, "CWS"sv, "application/x-shockwave-flash"},
    Signature{0, "FWS"sv, "application/x-shockwave-flash"},
    Signature{0, "NES\x1A"sv, "application/x-nintendo-nes-rom"},
    Signature{0, "#!"sv, "text/x-shellscript"},
};

// The opening tags that mark a document as HTML (compared ignoring case).
constexpr std::array html_openings = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

// Accepts a document whose first text after white space is one of the opening tags, followed by
// '>' or a space. That last byte keeps short tags from matching longer names: "<body>" fails for
// "<B" because 'o' follows, then matches "<BODY".
bool is_html(std::string_view bytes) {
    const auto start = bytes.find_first_not_of(" \t\n\r\f");
    // Empty or blank input has no start, and npos must not reach remove_prefix.
    if (start == std::string_view::npos)
        return false;
    bytes.remove_prefix(start);
    for (const auto opening : html_openings) {
        // There must be a byte left after the tag to look at, so a bare "<p" does not count as
        // HTML.
        if (bytes.size() <= opening.size())
            continue;
        const char after = bytes[opening.size()];
        if (equals_ignoring_case(bytes.substr(0, opening.size()), opening) && (after == '>' || after == ' '))
            return true;
    }
    return false;
}

} // namespace

// Containers go before the signatures because their starts overlap: an EPUB also begins with the
// ZIP signature, and an ftyp box of 256 bytes begins with 00 00 01 00, the same as an icon. An
// empty result means that nothing matched, not that the data is damaged.
std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
    if (auto type = sniff_iso_media(bytes))
        return type;
    if (auto type = sniff_container(bytes))
        return type;
    // Signatures far into the file need enough data to match: the one at 0x8001 takes 32,774
    // bytes, and a shorter file simply fails that row.
    for (const auto& [offset, magic, type] : signatures)
        if (has_at(bytes, offset, magic))
            return type;
    if (is_html(bytes))
        return "text/html";
    return std::nullopt;
}

// Uses what follows the last dot, compared with case: "/a.min.js" gives text/javascript, but
// "/a.JS" is unknown. No dot, an unknown extension or a dot at the very end gives text/html, which
// suits page paths such as /store.
std::string_view content_type_for_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    const auto extension = path.substr(dot + 1);
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr std::array table = {
        Entry{"bin", "application/octet-stream"},
        Entry{"css", "text/css"},
        Entry{"less", "text/css"},
        Entry{"sass", "text/css"},
        Entry{"styl", "text/css"},
        Entry{"csv", "text/csv"},
        Entry{"html", "text/html"},
        Entry{"ico", "image/vnd.microsoft.icon"},
        Entry{"js", "text/javascript"},
        Entry{"mjs", "text/javascript"},
        Entry{"json", "application/json"},
        Entry{"jsonld", "application/ld+json"},
        Entry{"mp4", "video/mp4"},
        Entry{"rtf", "application/rtf"},
        Entry{"svg", "image/svg+xml"},
        Entry{"txt", "text/plain"},
    };
    for (const auto& [known, type] : table)
        if (extension == known)
            return type;
    return "text/html";
}

// The bytes take precedence over the name, since the path may name no file and be answered with
// the entry page: HTML sent for "/old.js" is still text/html. Scripts and style sheets usually
// match no signature and get their type from the extension.
std::string_view choose_content_type(std::string_view requested_path, std::string_view bytes) {
    // SVG is text and may begin with "<?xml ", which sniffing would report as text/xml, so the
    // extension decides here.
    if (!requested_path.ends_with(".svg"))
        if (const auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain")
            return *sniffed;
    return content_type_for_extension(requested_path);
}

} // namespace brambledock::assets
