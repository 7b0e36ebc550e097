// A game package unpacked on the publisher's machine, so that make-patch can compare two
// versions file by file: every entry judged as the program judges it, files written (never
// through a link: links are only listed), each with its size, mode and digest.
#pragma once

#include "common/result.h"
#include "release/patch_format.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::store {

struct UnpackedFile {
    std::string path;
    std::uint64_t size = 0;
    bool executable = false;
    std::string digest; // BLAKE2b-512, hexadecimal
    // A hard link in the archive: the program installs it but keeps no record of it, so a
    // patch never takes it as a source.
    bool recorded = true;
};

struct UnpackedPackage {
    std::vector<UnpackedFile> files; // in archive order
    std::vector<release::PatchLink> links;
};

// Unpacks a .tar.zst, .tar.gz or .zip package into `into` (which must not exist). The error
// is an English text for the publisher.
Result<UnpackedPackage> unpack_package(const std::filesystem::path& archive,
                                       const std::filesystem::path& into);

} // namespace brambledock::store
