/*
 * Loads a signature file into memory with one bounded read, answering its bytes or an error
 * message.
 */
#include "server/cli/signature_file.h"

#include "server/releases/release_store.h"

#include <fstream>

namespace brambledock::store {

Result<std::string> read_signature_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Error("cannot read the signature file " + path.string());
    }
    // One byte more than the limit is asked for, so a file exactly at the limit passes and a
    // longer one shows itself.
    std::string text(max_signature_file_bytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > max_signature_file_bytes) {
        return Error("the signature file is too large to be a minisign signature");
    }
    return text;
}

} // namespace brambledock::store
