/*
 * Checks a byte string one character at a time: the lead byte gives the length and the smallest
 * code allowed, and the following bytes supply six bits each.
 */
#include "common/utf8.h"

namespace brambledock {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0, minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            length = 2, code = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, code = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, code = lead & 0x07, minimum = 0x10000;
        else
            return false;
        // Refuses a character cut off by the end, before any byte past it is read.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // For C3 A9, 3 shifted by six plus 0x29 gives 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 gives 0, below 0x80, and is refused as overlong.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace brambledock
