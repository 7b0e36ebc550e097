// Keys and signatures made by the real minisign program, as a release would be signed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::test_support {

enum class SignatureKind { Prehashed, Legacy }; // "ED" (minisign's default) and "Ed" (-l)

class MinisignKey {
public:
    // A fresh key pair without password in `directory`.
    explicit MinisignKey(const std::filesystem::path& directory, std::string_view name = "release");

    // The updater's "pubkey" setting: Base64 of the public-key file.
    const std::string& pubkey_setting() const { return m_pubkey_setting; }

    // The manifest's "signature" text for `file`: Base64 of the signature file. Without a
    // trusted comment minisign writes its own (timestamp and file name, no version).
    std::string sign(const std::filesystem::path& file, SignatureKind kind,
                     const std::optional<std::string>& trusted_comment = std::nullopt) const;

    const std::filesystem::path& public_key_file() const { return m_public; }
    const std::filesystem::path& secret_key_file() const { return m_secret; }

private:
    std::filesystem::path m_public;
    std::filesystem::path m_secret;
    std::string m_pubkey_setting;
};

std::string base64(std::string_view bytes);
std::string base64_of_file(const std::filesystem::path& file);

} // namespace brambledock::test_support
