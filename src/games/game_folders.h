// Where games live in the data folder: "<data>/games/<id>/" for an installed game, and
// "<data>/games/.partial/" for what is under way (downloads, unpacking, a replaced copy).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace brambledock::games {

class GameFolders {
public:
    explicit GameFolders(std::filesystem::path root) : m_root(std::move(root)) {}

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path partial() const { return m_root / ".partial"; }
    [[nodiscard]] std::filesystem::path game(std::int64_t id) const { return m_root / std::to_string(id); }
    // The package being downloaded and what is known of it (version, ETag, signature).
    [[nodiscard]] std::filesystem::path partial_package(std::int64_t id) const {
        return partial() / (std::to_string(id) + ".package");
    }
    [[nodiscard]] std::filesystem::path partial_state(std::int64_t id) const {
        return partial() / (std::to_string(id) + ".json");
    }
    // Unpacking goes here, then moves to game(id) in one rename.
    [[nodiscard]] std::filesystem::path unpacking(std::int64_t id) const {
        return partial() / (std::to_string(id) + ".unpacking");
    }
    [[nodiscard]] std::filesystem::path replaced(std::int64_t id) const {
        return partial() / (std::to_string(id) + ".replaced");
    }

private:
    std::filesystem::path m_root;
};

} // namespace brambledock::games
