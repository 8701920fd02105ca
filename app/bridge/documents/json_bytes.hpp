#pragma once
// The fast JSON writer's byte tests: eight bytes at a time for the plain run of a string, and
// the UTF-8 check of one sequence.

#include <cstddef>
#include <cstdint>

namespace gwpp::documents {

// The high bit of each byte that needs a look of its own: below 0x20, 0x80 and up, a quote or a
// backslash. The lowest set bit is exact (the borrows only reach higher bytes).
inline std::uint64_t specialJsonBytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zeroBytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return ((((word - ones * 0x20) & ~word) | word) & highs) | zeroBytes(word ^ (ones * '"')) |
           zeroBytes(word ^ (ones * '\\'));
}

// The length of the valid UTF-8 sequence at `at` (lead byte 0x80 or more), or 0.
inline std::size_t utf8SequenceLength(const unsigned char* at, std::size_t left) {
    const unsigned char lead = at[0];
    const auto continuation = [&](std::size_t i, unsigned char low = 0x80,
                                  unsigned char high = 0xBF) {
        return i < left && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

} // namespace gwpp::documents
