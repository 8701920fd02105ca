/*
 * Finds where to cut a text so that each part holds a given number of lines. A block scan turns
 * line ends into bit masks, the walk over those bits joins CR LF into one terminator, and a
 * callback counts terminators and records an offset whenever a part is full. The callback can stop
 * the walk early, which bounds the work once the part limit is passed.
 */
#include "tools/split_file/split_lines.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gwpp::split_file {

namespace {

// Bit i is set when block[i] is CR or LF. The scan touches each byte once, 64 at a time.
std::uint64_t terminatorMask(const char* block) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * lane));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        // Each 16-byte lane yields 16 bits, so lane 3 lands in bits 48 to 63 and bit order matches
        // byte order.
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)))
                << (16 * lane);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (block[i] == '\r' || block[i] == '\n') mask |= std::uint64_t{1} << i;
    return mask;
#endif
}

// Calls onLine(end) with the offset just past each terminator, in order; stops when it answers
// false.
template <typename OnLine>
void forEachTerminator(std::string_view text, OnLine onLine) {
    const char* data = text.data();
    const std::size_t size = text.size();
    char tail[64];
    std::size_t skipUntil = 0; // the LF of a CR LF is part of the CR's terminator
    for (std::size_t base = 0; base < size; base += 64) {
        const char* block = data + base;
        const std::size_t length = size - base < 64 ? size - base : 64;
        // Reading 64 bytes from a shorter last block would run past the text. The zero padding
        // matches neither CR nor LF, so it adds no hits.
        if (length < 64) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, block, length);
            block = tail;
        }
        for (std::uint64_t mask = terminatorMask(block); mask != 0; mask &= mask - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
            // With CR at 63 and LF at 64, the first block reports end 65. Bit 0 of the next block
            // is then offset 64, below skipUntil, and is not counted again.
            if (at < skipUntil) continue;
            std::size_t end = at + 1;
            if (data[at] == '\r' && end < size && data[end] == '\n') ++end;
            skipUntil = end;
            if (!onLine(end)) return;
        }
    }
}

} // namespace

Result<std::vector<std::size_t>> partEnds(std::string_view text, std::uint64_t linesPerPart) {
    std::vector<std::size_t> ends;
    if (text.empty()) return ends;
    std::uint64_t lines = 0;
    bool tooMany = false;
    forEachTerminator(text, [&](std::size_t end) {
        if (++lines < linesPerPart) return true;
        lines = 0;
        // The limit is tested only when one more part is full, so exactly max_parts full parts
        // still pass if no text follows them.
        if (ends.size() == max_parts) {
            tooMany = true;
            return false;
        }
        ends.push_back(end);
        return true;
    });
    if (tooMany) return fail(std::string(too_many_parts_message));
    // Leftover text becomes a last, shorter part: "a\nb\nc" at 2 lines gives 4 from the scan and 5
    // here. A text ending in a full part gets no empty one.
    if (ends.empty() || ends.back() < text.size()) {
        if (ends.size() == max_parts) return fail(std::string(too_many_parts_message));
        ends.push_back(text.size());
    }
    return ends;
}

} // namespace gwpp::split_file
