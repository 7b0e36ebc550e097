// What a new account must satisfy. The texts are shown to the user unchanged.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace brambledock::store {

inline constexpr std::size_t min_username_characters = 3;
inline constexpr std::size_t max_username_characters = 64;
inline constexpr std::size_t min_password_characters = 8;
inline constexpr std::size_t max_email_bytes = 254;

// The address form HTML's e-mail input accepts (local part, "@", dot-separated labels),
// so the server agrees with the form's own check.
bool is_well_formed_email(std::string_view email);

// Characters (code points) of valid UTF-8 text.
std::size_t count_characters(std::string_view utf8);

// The key that sign-ins and uniqueness compare addresses by: ASCII lower case.
std::string email_key(std::string_view email);

Result<Ok> check_registration(std::string_view email, std::string_view username, std::string_view password);
Result<Ok> check_password(std::string_view password);

} // namespace brambledock::store
