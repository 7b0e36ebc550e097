/*
 * Makes keys and signatures by running the minisign program through the shell, and hands back the
 * files it writes as Base64 text. The constructor leaves a key pair on disk, and sign() reads the
 * secret key from there each time, so the directory must last as long as the key is used.
 */
#include "test_support/minisign_tool.h"

#include "release/byte_text.h"
#include "test_support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace brambledock::test_support {
namespace {

void run(const std::string& command) {
    // The program's own output is discarded, so the exception can only name the command.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

} // namespace

std::string base64(std::string_view bytes) {
    return release::to_base64(bytes);
}

std::string base64_of_file(const std::filesystem::path& file) {
    return base64(read_file(file));
}

MinisignKey::MinisignKey(const std::filesystem::path& directory, std::string_view name)
    : m_public(directory / (std::string(name) + ".pub")), m_secret(directory / (std::string(name) + ".key")) {
    // -W makes a key without a password, so nothing prompts during a test, and -f replaces an
    // existing pair of the same name.
    run(std::string(BRAMBLEDOCK_MINISIGN) + " -G -W -f -p " + shell_quote(m_public.string()) + " -s " +
        shell_quote(m_secret.string()));
    m_pubkey_setting = base64_of_file(m_public);
}

std::string MinisignKey::sign(const std::filesystem::path& file, SignatureKind kind,
                              const std::optional<std::string>& trusted_comment) const {
    // The signature lands beside the file, so game.zip gives game.zip.minisig, and signing the
    // same file again uses the same path.
    const auto signature = file.string() + ".minisig";
    std::string command = std::string(BRAMBLEDOCK_MINISIGN) + " -S -s " + shell_quote(m_secret.string()) +
                          " -m " + shell_quote(file.string()) + " -x " + shell_quote(signature);
    if (kind == SignatureKind::Legacy)
        command += " -l";
    if (trusted_comment)
        command += " -t " + shell_quote(*trusted_comment);
    run(command);
    return base64_of_file(signature);
}

} // namespace brambledock::test_support
