/*
 * Reads the four lines of a minisign signature file into its record, trusted comment and global
 * signature, and finds the version named in that comment. Parsing goes from top to bottom and
 * stops at the first line that breaks the format, with an error saying which. Only the form is
 * checked: the signatures are decoded, not verified against a key.
 */
#include "minisign_signature.h"

#include <cstring>
#include <sodium.h>
#include <vector>

namespace brambledock::store {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Line ends may be "\n" or "\r\n". A final newline opens no extra line, but a blank line gives an
// empty entry. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Strict standard Base64 into exactly `out.size()` bytes.
bool decode_exact(std::string_view base64, std::uint8_t* out, std::size_t size) {
    // Decoded bytes are fewer than Base64 characters, so this size is enough.
    std::vector<unsigned char> buffer(base64.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at a foreign character without failing, so `end` must
    // be compared too. The length also matters: 73 and 74 bytes both encode to 100 characters.
    if (sodium_base642bin(buffer.data(), buffer.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size() || length != size) {
        return false;
    }
    std::memcpy(out, buffer.data(), size);
    return true;
}

} // namespace

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    // sodium_init returns 1 when already started, so only a negative result is a failure.
    if (sodium_init() < 0) {
        return Error("libsodium cannot start");
    }
    auto lines = split_lines(text);
    // Blank lines are forgiven at the end only; elsewhere they count towards the four.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    if (lines.size() != 4) {
        return Error("not a minisign signature: expected 4 lines, found " + std::to_string(lines.size()));
    }
    if (!lines[0].starts_with(kUntrustedPrefix)) {
        return Error("not a minisign signature: the first line must start with \"untrusted comment: \"");
    }
    MinisignSignature signature;
    // Decodes straight over the struct, which works because it holds only byte arrays and has no
    // padding (2 + 8 + 64 = 74).
    if (!decode_exact(lines[1], reinterpret_cast<std::uint8_t*>(&signature.record),
                      sizeof signature.record)) {
        return Error("not a minisign signature: the second line must be the Base64 of 74 bytes");
    }
    const std::string_view algorithm(reinterpret_cast<const char*>(signature.record.algorithm.data()),
                                     signature.record.algorithm.size());
    if (algorithm != "Ed" && algorithm != "ED") {
        return Error("not a minisign signature: unknown signature algorithm");
    }
    if (!lines[2].starts_with(kTrustedPrefix)) {
        return Error("not a minisign signature: the third line must start with \"trusted comment: \"");
    }
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    if (!decode_exact(lines[3], signature.global_signature.data(), signature.global_signature.size())) {
        return Error("not a minisign signature: the fourth line must be the Base64 of 64 bytes");
    }
    return signature;
}

std::optional<std::string> signed_version(const MinisignSignature& signature) {
    constexpr std::string_view kVersionPrefix = "version:";
    std::string_view rest = signature.trusted_comment;
    while (true) {
        const auto tab = rest.find('\t');
        const auto field = rest.substr(0, tab);
        // Only the start of a field counts, so "file:version:9.9.9" is no version. A bare
        // "version:" gives an empty string, not nullopt.
        if (field.starts_with(kVersionPrefix)) {
            return std::string(field.substr(kVersionPrefix.size()));
        }
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(tab + 1);
    }
}

} // namespace brambledock::store
