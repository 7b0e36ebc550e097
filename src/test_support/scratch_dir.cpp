/*
 * Gives tests a randomly named directory under the system's temporary folder and removes it with
 * its contents afterwards. Beside it stand the small helpers that write and read whole files as
 * bytes and quote text for a shell command.
 */
#include "test_support/scratch_dir.h"

#include "platform/os/random.h"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brambledock::test_support {

ScratchDir::ScratchDir() {
    std::array<std::byte, 8> random{};
    platform::fill_random(random);
    std::string suffix;
    // Only the low four bits of each byte are used, so eight bytes give eight hex digits; 0x3A,
    // for instance, gives "a".
    for (auto byte : random)
        suffix += "0123456789abcdef"[std::to_integer<unsigned>(byte) & 0x0F];
    m_path = std::filesystem::temp_directory_path() / ("brambledock-update-test-" + suffix);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    // A destructor must not throw, so each filesystem call here takes an error code that nobody
    // reads.
    std::error_code ignored;
    // Tests may leave read-only folders behind; give the owner his rights back first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test a link would have the permissions
        // of its target changed, perhaps outside this directory. The rights are added before the
        // iterator moves on, which is when it opens the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // One test covers both steps, since a failed open leaves the stream in an error state and the
    // write then does nothing.
    if (!output)
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    // An empty file inserts no characters, which sets the fail bit on contents, but str() still
    // answers the empty string.
    contents << input.rdbuf();
    return contents.str();
}

std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace brambledock::test_support
