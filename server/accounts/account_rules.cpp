/*
 * Checks the address, name and password of a new account and derives the key that addresses are
 * compared by. check_registration stops at the first rule broken, in the order address, name,
 * password, and returns its French text. The functions keep no state and change none of their
 * input, so a name that passes is still untrimmed. Letter tests are plain ASCII ranges and do not
 * depend on the locale.
 */
#include "server/accounts/account_rules.h"

#include <algorithm>

namespace brambledock::store {

namespace {

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_local_char(char c) {
    return is_alnum(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// 1 to 63 letters, digits and hyphens, neither first nor last a hyphen.
bool is_label(std::string_view label) {
    return !label.empty() && label.size() <= 63 && is_alnum(label.front()) && is_alnum(label.back()) &&
           std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; });
}

std::string_view trim_spaces(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool is_well_formed_email(std::string_view email) {
    const auto at = email.find('@');
    // The length limit counts bytes, unlike the name and password limits; at == 0 is an empty
    // local part.
    if (email.size() > max_email_bytes || at == std::string_view::npos || at == 0) {
        return false;
    }
    const auto local = email.substr(0, at);
    if (!std::all_of(local.begin(), local.end(), is_local_char)) {
        return false;
    }
    auto domain = email.substr(at + 1);
    while (true) {
        // Takes one label per turn; without a dot, substr takes the rest. "x..fr" passes "x", then
        // fails on the empty label before the second dot. A trailing dot fails the same way, and a
        // second "@" is no label character.
        const auto dot = domain.find('.');
        if (!is_label(domain.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        domain.remove_prefix(dot + 1);
    }
}

std::size_t count_characters(std::string_view utf8) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "É" is 0xC3 0x89 and
    // counts once.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string email_key(std::string_view email) {
    std::string key(email);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return key;
}

Result<Ok> check_password(std::string_view password) {
    if (count_characters(password) < min_password_characters) {
        return Error("Le mot de passe doit contenir au moins 8 caractères");
    }
    return Ok{};
}

Result<Ok> check_registration(std::string_view email, std::string_view username, std::string_view password) {
    if (!is_well_formed_email(email)) {
        return Error("Adresse email invalide");
    }
    // Blanks around a name would let "   " pass for three characters.
    if (count_characters(trim_spaces(username)) < min_username_characters) {
        return Error("Le pseudo doit contenir au moins 3 caractères");
    }
    // Measured untrimmed, so blanks around the name use up the 64 characters too.
    if (count_characters(username) > max_username_characters) {
        return Error("Le pseudo ne doit pas dépasser 64 caractères");
    }
    return check_password(password);
}

} // namespace brambledock::store
