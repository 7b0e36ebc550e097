// Percent-decoding of URL texts, as every reader of addresses here needs it.
#pragma once

#include <string>
#include <string_view>

namespace brambledock {

// "%" with two hexadecimal digits (either case) becomes that byte; a "%" without them stays
// as it is, and so does everything else ("+" included: only query strings of HTML forms
// mean a blank by it, and their readers turn it into one themselves).
std::string percent_decode(std::string_view text);

} // namespace brambledock
