/*
 * Checks and repairs UTF-8 through one helper that measures the valid character, or the bad run,
 * at a position. Validation stops at the first bad run, while decode_lossy puts one U+FFFD in
 * place of each and copies the rest. Input that is already valid is copied unchanged.
 */
#include "csv_engine/utf8_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gwpp::csv_engine {

static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the valid character at i, or of its maximal invalid subpart as a negative number.
static int next_character(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    int n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // The tighter limits on the second byte shut out overlong forms (E0, F0), surrogates (ED)
        // and values above U+10FFFF (F4).
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < n; ++k) {
        if (i + k >= s.size()) return -k;
        unsigned char b = byte(i + k);
        // In E2 82 41 the third byte fails at k = 2, so -2 is returned: E2 82 becomes one
        // replacement and 41 is read next as "A". The result is never 0, so callers always
        // advance.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return -k;
    }
    return n;
}

bool is_ascii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy allows a load from any alignment; the mask then tests the top bit of all eight
        // bytes at once.
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        int n = next_character(bytes, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    if (is_ascii(bytes) || is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // Only a starting guess: a single bad byte grows to three, and the string expands when needed.
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        int n = next_character(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(replacement_character);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

} // namespace gwpp::csv_engine
