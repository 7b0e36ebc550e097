// A patch file opened for applying: mapped read-only, its header and manifest judged before
// anything else is read, each payload handed out as the span of the mapping it occupies.
#pragma once

#include "patching/patch_failure.h"
#include "platform/files/mapped_file.h"
#include "release/patch_format.h"

#include <filesystem>
#include <span>

namespace brambledock::patching {

// Owns the mapping. The file must be one nobody else writes (a verified download in the
// program's own folder): a mapped file is read as it is at each moment.
class PatchFile {
public:
    static PatchResult<PatchFile> open(const std::filesystem::path& path);

    const release::PatchManifest& manifest() const { return m_manifest; }
    // The payload of a Delta or Whole file of the manifest.
    std::span<const std::byte> payload(const release::PatchFile& file) const;

private:
    PatchFile(platform::MappedFile mapped, release::PatchHeader header, release::PatchManifest manifest)
        : m_mapped(std::move(mapped)), m_header(header), m_manifest(std::move(manifest)) {}

    platform::MappedFile m_mapped;
    release::PatchHeader m_header;
    release::PatchManifest m_manifest;
};

} // namespace brambledock::patching
