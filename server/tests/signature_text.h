// Minisign signature files of the right form for publishing tests. The bytes are not a real
// signature: publishing checks the form, the desktop program checks the signature.
#pragma once

#include <string>
#include <string_view>

namespace brambledock::store::testing {

// Standard Base64 with padding, as signature files and the manifest write it.
std::string base64(std::string_view bytes);

// The four lines of a signature file with this algorithm tag ("ED" prehashed, "Ed" legacy)
// and trusted comment.
std::string well_formed_signature_text(std::string_view trusted_comment, std::string_view algorithm = "ED");

} // namespace brambledock::store::testing
