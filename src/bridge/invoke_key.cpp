#include "bridge/invoke_key.h"

#include <cstddef>

namespace brambledock::bridge {

bool invoke_key_matches(std::string_view expected, std::string_view received) {
    // The length is compared up front because the loop stops at the end of expected and would miss
    // extra characters in received.
    unsigned difference = expected.size() == received.size() ? 0U : 1U;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char other = i < received.size() ? static_cast<unsigned char>(received[i]) : 0U;
        difference |= static_cast<unsigned char>(expected[i]) ^ other;
    }
    return difference == 0;
}

} // namespace brambledock::bridge
