#include "base/utf16_length.hpp"

namespace gwpp::base {

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units; // a leading byte starts a character
        if (c >= 0xF0) ++units;          // beyond the BMP: a surrogate pair
    }
    return units;
}

} // namespace gwpp::base
