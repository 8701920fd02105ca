/*
 * Validates UTF-8 and makes a printable copy of bytes that may be broken. Both functions step
 * through the text with one helper that measures the sequence at the front, so they agree on what
 * is valid.
 */
#include "crypto4/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace gwpp::crypto4 {

// Length of the valid sequence at the front, or 0 with `taken` set to the maximal invalid
// subpart (at least one byte).
static std::size_t valid_prefix(std::string_view s, std::size_t& taken) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = at(0);
    taken = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte has a narrower range: E0 and F0 raise its lower bound against overlong
    // forms, ED lowers the upper one against surrogates, and F4 against values above U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return 0;
        const std::uint8_t b = at(i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
        // Counts the bytes accepted so far: E2 82 41 stops at 41 with taken at 2, so lossy_utf8
        // writes one replacement and keeps the A.
        taken = i + 1;
    }
    return length;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        // Runs of ASCII, eight bytes at a time: documents are mostly ASCII.
        std::uint64_t word = 0;
        // A set top bit in one of the eight bytes ends the run; the text then advances by single
        // sequences until a whole word is ASCII again.
        while (bytes.size() >= 8 &&
               (std::memcpy(&word, bytes.data(), 8), (word & 0x8080808080808080ull) == 0))
            bytes.remove_prefix(8);
        if (bytes.empty()) break;
        std::size_t taken = 0;
        const std::size_t n = valid_prefix(bytes, taken);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t taken = 0;
        const std::size_t n = valid_prefix(bytes, taken);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(taken);
        } else {
            out += bytes.substr(0, n);
            bytes.remove_prefix(n);
        }
    }
    return out;
}

} // namespace gwpp::crypto4
