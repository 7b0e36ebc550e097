// What the demo game shows, read from the files its package carries beside bin/: the game's
// title (title.txt) and the packaged version (version.txt), so an update shows on screen.
#pragma once

#include <filesystem>
#include <string>

namespace brambledock::demo_game {

struct GameTexts {
    std::string title;   // "Star Forge"
    std::string version; // "Version 1.0.0", or empty when the package names none
};

// The first line of `file`, without its line end; empty when the file cannot be read.
std::string first_line_of(const std::filesystem::path& file);

// The texts of the game installed in `folder` (the folder the game is started in).
GameTexts game_texts_in(const std::filesystem::path& folder);

} // namespace brambledock::demo_game
