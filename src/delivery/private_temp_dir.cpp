#include "delivery/private_temp_dir.h"

#include "platform/files/files.h"
#include "platform/os/random.h"

#include <array>

namespace brambledock::delivery {

std::string random_alphanumeric(std::size_t count, const std::function<unsigned char()>& random_byte) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 248 is the largest multiple of 62 below 256: bytes above it would favour the first letters.
    constexpr unsigned limit = 256 / alphabet.size() * alphabet.size();
    std::string text;
    while (text.size() < count) {
        const unsigned byte = random_byte();
        if (byte < limit)
            text += alphabet[byte % alphabet.size()];
    }
    return text;
}

std::string updater_directory_name(std::string_view product_name, std::string_view version,
                                   std::string_view suffix) {
    return std::string(product_name) + "-" + std::string(version) + "-updater-" + std::string(suffix);
}

Result<std::filesystem::path> create_updater_directory(const std::filesystem::path& parent,
                                                       std::string_view product_name,
                                                       std::string_view version) {
    auto random_byte = [] {
        std::array<std::byte, 1> byte{};
        platform::fill_random(byte);
        return std::to_integer<unsigned char>(byte[0]);
    };
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto path =
            parent / updater_directory_name(product_name, version, random_alphanumeric(6, random_byte));
        auto created = platform::create_private_directory(path);
        if (!created)
            return Error{created.error()};
        if (created.value() == platform::DirectoryCreated::Yes)
            return path;
    }
    return Error{"cannot create a temporary directory for the update in " + parent.string()};
}

} // namespace brambledock::delivery
