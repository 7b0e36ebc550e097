/*
 * Maps a patch file, decodes its header and then the manifest behind it, and gives back an object
 * only when both are accepted. The header's manifest size fixes where the payloads begin, so they
 * can be handed out as views without a copy.
 */
#include "patching/patch_file.h"

#include <string_view>

namespace brambledock::patching {

PatchResult<PatchFile> PatchFile::open(const std::filesystem::path& path) {
    auto mapped = platform::MappedFile::open_read_only(path);
    if (!mapped) {
        return patch_failure(PatchFailureKind::Disk, mapped.error());
    }
    const auto bytes = mapped->bytes();
    auto header = release::decode_patch_header(bytes, bytes.size());
    if (!header) {
        return patch_failure(PatchFailureKind::Malformed, header.error());
    }
    const auto manifest_bytes = bytes.subspan(release::patch_header_size, header->manifest_size);
    auto manifest = release::decode_patch_manifest(
        {reinterpret_cast<const char*>(manifest_bytes.data()), manifest_bytes.size()}, *header);
    if (!manifest) {
        return patch_failure(PatchFailureKind::Malformed, manifest.error());
    }
    return PatchFile(std::move(mapped).value(), *header, std::move(manifest).value());
}

// The span points into the mapping and must not be used once that is gone. `payload_offset` counts
// from the end of the manifest, not from the start of the file.
std::span<const std::byte> PatchFile::payload(const release::PatchFile& file) const {
    return m_mapped.bytes()
        .subspan(release::patch_header_size + m_header.manifest_size)
        .subspan(file.payload_offset, file.payload_size);
}

} // namespace brambledock::patching
