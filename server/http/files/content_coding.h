// Content codings of an answer: which one a client accepts (Accept-Encoding) and the
// compressed bytes of each.
#pragma once

#include <string>
#include <string_view>

namespace brambledock::store {

enum class Coding { Identity, Gzip, Brotli };

// The coding to send for this Accept-Encoding value: the acceptable one with the highest
// q-value, Brotli before gzip on a tie, identity when neither is acceptable ("*" counts for both).
[[nodiscard]] Coding preferred_coding(std::string_view accept_encoding);

// The Content-Encoding token; empty for identity.
[[nodiscard]] std::string_view coding_name(Coding coding);

// Throw StoreError::internal when the library fails.
[[nodiscard]] std::string gzip_compressed(std::string_view bytes);
[[nodiscard]] std::string brotli_compressed(std::string_view bytes);

} // namespace brambledock::store
