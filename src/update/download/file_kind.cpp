/*
 * Tells the kind of a release file by comparing its first bytes with known signatures. The
 * overload for paths reads up to eight bytes and leaves the decision to the one for bytes.
 */
#include "update/download/file_kind.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>

namespace brambledock::update {
namespace {

bool starts_with(std::span<const std::byte> bytes, std::initializer_list<unsigned char> prefix) {
    // The size test comes first, so std::equal never reads past the end of a short input.
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](unsigned char wanted, std::byte got) {
               return std::to_integer<unsigned char>(got) == wanted;
           });
}

} // namespace

FileKind detect_file_kind(std::span<const std::byte> bytes) {
    if (starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) ||
        starts_with(bytes, {'P', 'K', 7, 8}) || starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4}))
        return FileKind::Zip;
    if (starts_with(bytes, {'M', 'Z'}))
        return FileKind::Nsis;
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return FileKind::Msi;
    if (starts_with(bytes, {0x7F, 'E', 'L', 'F'}))
        return FileKind::Elf;
    return FileKind::Unknown;
}

Result<FileKind> detect_file_kind(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input)
        return Error{"cannot read " + file.string()};
    // Eight bytes cover the longest signatures, those of Msi and of a spanned Zip.
    std::array<char, 8> first{};
    input.read(first.data(), first.size());
    // A file shorter than eight bytes sets only eofbit and failbit, which is no error here;
    // gcount() then limits the comparison to what was read.
    if (input.bad())
        return Error{"cannot read " + file.string()};
    return detect_file_kind(std::as_bytes(std::span(first.data(), static_cast<std::size_t>(input.gcount()))));
}

} // namespace brambledock::update
