/*
 * Reads the title and version from the first lines of two files; a missing or blank one gives the
 * default title or no version.
 */
#include "game_texts.h"

#include <fstream>

namespace brambledock::demo_game {

std::string first_line_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    // Binary reading keeps a carriage return: "1.0.0 \r" becomes "1.0.0".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

GameTexts game_texts_in(const std::filesystem::path& folder) {
    GameTexts texts;
    texts.title = first_line_of(folder / "title.txt");
    if (texts.title.empty())
        texts.title = "Jeu de démonstration";
    const auto version = first_line_of(folder / "version.txt");
    if (!version.empty())
        texts.version = "Version " + version;
    return texts;
}

} // namespace brambledock::demo_game
