/*
 * Classifies, trims, searches and splits UTF-8 text by one fixed white-space set. Forward scans
 * step from character to character with decode_at; the end trim walks back with decode_before,
 * which hands its candidate to decode_at, so both directions accept the same sequences. Trimmed
 * text and words are views into the caller's bytes and last only as long as those do.
 */
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <cstddef>

namespace gwpp::csv_engine {

bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    if (c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the character that starts at i, or returns false when it is not valid UTF-8.
static bool decode_at(std::string_view s, std::size_t i, char32_t& c, std::size_t& length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        c = b0;
        length = 1;
        return true;
    }
    // Bytes 0x80 to 0xC1 give 0, as they are continuation bytes or could only start an overlong
    // form. The size check keeps the loop below from reading past the end.
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 0 || b0 > 0xF4 || i + n > s.size()) return false;
    // The mask keeps the payload bits of the lead byte: for E2 80 83, n is 3, the mask is 0x0F and
    // value goes 0x2, 0x80, 0x2003.
    char32_t value = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return false;
    c = value;
    length = n;
    return true;
}

// Finds the start of the character that ends at end (exclusive), if it is valid UTF-8.
static bool decode_before(std::string_view s, std::size_t end, char32_t& c, std::size_t& length) {
    for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
        std::size_t start = end - n;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
        std::size_t got = 0;
        // A length mismatch means stray continuation bytes: for 'A' followed by 0x80, n is 2 but
        // decode_at reports 1, so nothing is trimmed.
        if (!decode_at(s, start, c, got) || got != n) return false;
        length = n;
        return true;
    }
    return false;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    char32_t c = 0;
    std::size_t length = 0;
    while (begin < end && decode_at(text, begin, c, length) && is_white_space(c))
        begin += length;
    while (end > begin && decode_before(text, end, c, length) && is_white_space(c))
        end -= length;
    return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
    char32_t c = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length) {
        if (!decode_at(text, i, c, length)) {
            // decode_at leaves length unset on failure; a step of one byte resumes the scan right
            // after the bad byte.
            length = 1;
            continue;
        }
        if (is_white_space(c)) return true;
    }
    return false;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = 0;
    char32_t c = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length) {
        bool valid = decode_at(text, i, c, length);
        if (!valid) length = 1;
        if (!valid || !is_white_space(c)) continue;
        // Equality means a leading or repeated space. "a  b" pushes "a" at i = 1, nothing at i =
        // 2, and "b" after the loop.
        if (i > word_start) words.push_back(text.substr(word_start, i - word_start));
        word_start = i + length;
    }
    if (text.size() > word_start) words.push_back(text.substr(word_start));
    return words;
}

bool is_blank_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_blank_byte(c); });
}

} // namespace gwpp::csv_engine
