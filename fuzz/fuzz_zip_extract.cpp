// Extraction of a release ZIP into a private folder made for each input and removed after.
#include "delivery/zip_extract.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brambledock::delivery;
    std::error_code ignored;
    const auto base = std::filesystem::temp_directory_path(ignored);
    std::string pattern = (base / "brambledock-fuzz-zip-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 0;
    const std::filesystem::path folder(pattern);
    const auto archive = folder / "release.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto into = folder / "into";
    std::filesystem::create_directory(into, ignored);
    // Small caps: a fuzzer's input must not be able to fill the disk.
    if (auto files = extract_zip(archive, into, ZipLimits{64, 16 * 1024 * 1024}))
        (void)find_program(files.value(), "BrambleDock");
    // Nothing may have been written beside the extraction folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path() != archive && entry.path() != into)
            std::abort();
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
