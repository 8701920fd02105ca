/*
 * Copies well-formed UTF-8 sequences whole and swaps each other byte for a replacement character,
 * so the result is always valid UTF-8.
 */
#include "base/lossy_utf8.hpp"

namespace gwpp::base {

std::string replacingInvalidUtf8(std::string_view bytes) {
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // The length test comes before the loop below reads ahead, so a sequence cut off by the
        // end is invalid. C0 and C1 could only start overlong forms.
        bool valid = length > 0 && i + length <= bytes.size() && !(lead == 0xC0 || lead == 0xC1);
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && length >= 3) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            if (lead == 0xE0 && second < 0xA0) valid = false;  // overlong
            if (lead == 0xED && second >= 0xA0) valid = false; // surrogate
            if (lead == 0xF0 && second < 0x90) valid = false;  // overlong
            if (lead == 0xF4 && second >= 0x90) valid = false; // above U+10FFFF
            if (lead > 0xF4) valid = false;
        }
        if (valid) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text.append("\xEF\xBF\xBD");
            // Advances one byte, not the whole claimed length: E2 82 41 gives two replacement
            // characters and then "A".
            ++i;
        }
    }
    return text;
}

} // namespace gwpp::base
