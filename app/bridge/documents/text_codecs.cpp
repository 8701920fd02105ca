/*
 * Converts text between UTF-8 and UTF-16 or a single-byte code page, and checks UTF-8 for
 * validity. The four converters follow one path: count the output size, get a buffer of that size,
 * convert, then trim to what was written. With SSE2 they take ASCII in blocks and fall back to one
 * character at a time for other characters and near the end of a buffer. The character writers
 * don't check for room, so the counting functions and the conversion loops must agree. Nothing is
 * shared between calls but constant tables.
 */
#include "text_codecs.hpp"

#include "base/large_buffer.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gwpp::documents::codecs {

namespace {

using Byte = unsigned char;

// Code page 1252 from 0x80 to 0x9F. The five bytes the code page leaves undefined (81, 8D, 8F,
// 90, 9D) read as the C1 control of the same number, so every file that opens saves unchanged.
constexpr std::array<char32_t, 32> windows1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough because the tables hold no character above U+FFFF. Bytes past the length
// are zero and aren't copied.
struct Utf8Sequence {
    std::uint8_t length;
    std::array<char, 3> bytes;
};

// U+20AC, for example, takes the last branch: 0x20AC >> 12 is 2 and gives E2, the middle six bits
// are 2 and give 82, the low six are 0x2C and give AC.
constexpr Utf8Sequence utf8Of(char32_t c) {
    if (c < 0x80) return {1, {char(c), 0, 0}};
    if (c < 0x800) return {2, {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0}};
    return {3, {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))}};
}

// Indexed by the input byte. Byte 0x80 becomes E2 82 AC (U+20AC) for windows1252 but C2 80
// (U+0080) for latin1; outside 0x80 to 0x9F the two tables are equal.
constexpr std::array<Utf8Sequence, 256> codePageTable(CodePage page) {
    std::array<Utf8Sequence, 256> table{};
    for (char32_t b = 0; b < 256; ++b) {
        const bool mapped = page == CodePage::windows1252 && b >= 0x80 && b < 0xA0;
        table[b] = utf8Of(mapped ? windows1252_high[b - 0x80] : b);
    }
    return table;
}

constexpr auto windows1252_table = codePageTable(CodePage::windows1252);
constexpr auto latin1_table = codePageTable(CodePage::latin1);

// Reads two bytes, so the caller must have checked that both are there. The bytes AC 20 give
// 0x20AC in little order.
inline std::uint32_t unitAt(const Byte* p, ByteOrder order) {
    return order == ByteOrder::little ? std::uint32_t(p[0] | (p[1] << 8))
                                      : std::uint32_t((p[0] << 8) | p[1]);
}

// The ASCII runs between other characters are short in most text, so each step handles one
// block of 16 bytes (8 code units): it stores the whole block, converted, and advances past its
// leading ASCII part only. The output always has room for the block (checked by the callers'
// `room`), and the bytes beyond the run are overwritten by what follows.
#if defined(__SSE2__)
inline __m128i load16(const Byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Copies the leading ASCII bytes of a 16-byte block; answers how many there were.
inline std::size_t copyAsciiBlock(const Byte* p, char* out) {
    const __m128i v = load16(p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    // Bit i of the mask is the top bit of byte i, so the lowest set bit is the place of the first
    // byte that isn't ASCII. Zero is handled apart because __builtin_ctz has no defined result for
    // it.
    const int mask = _mm_movemask_epi8(v);
    return mask == 0 ? 16 : std::size_t(__builtin_ctz(mask));
}

// Copies a leading ASCII run of up to 16 bytes when input and output have a block's room,
// advancing both; answers whether the whole block was ASCII (so the caller loops again).
inline bool copyAsciiRun(const Byte*& p, const Byte* end, char*& out, const char* limit) {
    // False can also mean that a block doesn't fit, with nothing moved. In both cases p is still
    // before end, so the caller can go straight on to a single character.
    if (end - p < 16 || limit - out < 16) return false;
    const std::size_t run = copyAsciiBlock(p, out);
    p += run;
    out += run;
    return run == 16;
}

// Widens the leading ASCII bytes of a 16-byte block to UTF-16 (32 bytes stored).
inline std::size_t widenAsciiBlock(const Byte* p, char* out, ByteOrder order) {
    const __m128i v = load16(p);
    const __m128i zero = _mm_setzero_si128();
    const bool little = order == ByteOrder::little;
    // Pairing each byte with a zero makes the code unit: 'A' becomes 41 00 in little order and 00
    // 41 in big. The low half of the block fills the first 16 output bytes, the high half the next
    // 16.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     little ? _mm_unpacklo_epi8(v, zero) : _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     little ? _mm_unpackhi_epi8(v, zero) : _mm_unpackhi_epi8(zero, v));
    const int mask = _mm_movemask_epi8(v);
    return mask == 0 ? 16 : std::size_t(__builtin_ctz(mask));
}

// The 8 code units of a 16-byte block as host-order 16-bit lanes.
inline __m128i unitsOf(const Byte* p, ByteOrder order) {
    // SSE lanes are little-endian, so the big-order bytes 20 AC load as 0xAC20, and the two shifts
    // swap them to 0x20AC.
    const __m128i v = load16(p);
    return order == ByteOrder::little ? v
                                      : _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Narrows the leading ASCII units of a 16-byte block (8 bytes stored); answers how many.
inline std::size_t narrowAsciiBlock(const Byte* p, char* out, ByteOrder order) {
    const __m128i units = unitsOf(p, order);
    // Packing keeps values below 0x80 as they are and saturates others. The altered bytes lie
    // after the counted run and are overwritten or trimmed later.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    // Each unit gives two mask bits, hence the halving: if unit 3 is the first that isn't ASCII,
    // the six low bits are set, the first zero is bit 6, and the answer is 3.
    const int mask = _mm_movemask_epi8(ascii);
    return mask == 0xFFFF ? 8 : std::size_t(__builtin_ctz(~mask)) / 2;
}
#endif

// One well-formed UTF-8 scalar value at p (Unicode's table of well-formed sequences), or -1.
inline std::int32_t readScalar(const Byte*& p, const Byte* end) {
    const Byte b0 = *p;
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    std::size_t left = std::size_t(end - p);
    auto cont = [](Byte b) { return (b & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !cont(p[1])) return -1;
        std::int32_t c = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return -1;
        // After E0 the second byte starts at A0, which bars overlong forms of values below U+0800.
        // After ED it stops at 9F, which bars the surrogates U+D800 to U+DFFF.
        const Byte lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const Byte hi = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !cont(p[2])) return -1;
        std::int32_t c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
        return c;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return -1;
        // After F0 the second byte starts at 90, so the value is at least U+10000; after F4 it
        // stops at 8F, so it's at most U+10FFFF.
        const Byte lo = b0 == 0xF0 ? 0x90 : 0x80;
        const Byte hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !cont(p[2]) || !cont(p[3])) return -1;
        std::int32_t c =
            ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        p += 4;
        return c;
    }
    return -1;
}

// Writes one to four bytes without checking for room or for surrogates; the caller must see to
// both.
inline char* writeUtf8(char* out, std::uint32_t c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// The unit must fit in 16 bits, so characters above U+FFFF are split into two units before they
// come here.
inline char* writeUnit(char* out, std::uint32_t unit, ByteOrder order) {
    const char lo = char(unit & 0xFF);
    const char hi = char(unit >> 8);
    *out++ = order == ByteOrder::little ? lo : hi;
    *out++ = order == ByteOrder::little ? hi : lo;
    return out;
}

// Expects a value of 0 or more: -1 would pass the first test, so callers must reject it
// beforehand. U+20AC is found at index 0 and gives 0x80. U+0080 gives nullopt, because byte 0x80
// already stands for U+20AC.
std::optional<Byte> windows1252Byte(std::int32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return Byte(c);
    for (std::size_t i = 0; i < windows1252_high.size(); ++i)
        if (windows1252_high[i] == char32_t(c)) return Byte(0x80 + i);
    return std::nullopt;
}

// Exact output sizes, counted first: touching memory that is never used costs more than the
// counting pass.
std::size_t utf8LengthOfUnits(const Byte* p, const Byte* end, ByteOrder order) {
    // Per unit: 1 below U+0080, 2 below U+0800, 2 for each half of a surrogate pair, else 3.
    std::size_t length = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        // 16-bit lanes of (3 - length) sums; flushed before they can overflow.
        __m128i sum = zero;
        for (int i = 0; i < 8192 && end - p >= 16; ++i, p += 16) {
            const __m128i u = unitsOf(p, order);
            const __m128i top5 = _mm_and_si128(u, _mm_set1_epi16(short(0xF800)));
            const __m128i ascii =
                _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(short(0xFF80))), zero);
            const __m128i two = _mm_cmpeq_epi16(top5, zero);
            const __m128i surrogate = _mm_cmpeq_epi16(top5, _mm_set1_epi16(short(0xD800)));
            // A true comparison is -1 in its lane. ASCII matches twice, giving 3 - 2 = 1 byte;
            // units below U+0800 and surrogates match once, giving 2. A block of seven ASCII units
            // and one U+20AC counts 24 - 14 = 10 bytes.
            sum = _mm_add_epi16(sum, _mm_add_epi16(ascii, _mm_add_epi16(two, surrogate)));
            length += 24;
        }
        // Lanes hold values >= -3 * 8192; widen to 32 bits and subtract.
        const __m128i wide = _mm_madd_epi16(sum, _mm_set1_epi16(1));
        alignas(16) std::int32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), wide);
        // The total is zero or negative. Its conversion to size_t wraps around, and the addition
        // wraps back, so the result is a subtraction.
        length += std::size_t(std::int64_t(parts[0]) + parts[1] + parts[2] + parts[3]);
    }
#endif
    for (; p + 1 < end; p += 2) {
        const std::uint32_t u = unitAt(p, order);
        // A surrogate counts 1 + 1 + 1 - 1 = 2, so a pair counts the 4 bytes its character takes
        // in UTF-8.
        length += 1 + (u >= 0x80) + (u >= 0x800) - (u >= 0xD800 && u <= 0xDFFF);
    }
    return length;
}

std::size_t utf8LengthOfCodePage(const Byte* p, const Byte* end,
                                 const std::array<Utf8Sequence, 256>& table) {
    std::size_t length = 0;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        // ASCII bytes map to one byte each, so a block without a high bit needs no table lookups.
        if (_mm_movemask_epi8(load16(p)) == 0) {
            length += 16;
            continue;
        }
        for (int i = 0; i < 16; ++i)
            length += table[p[i]].length;
    }
#endif
    for (; p < end; ++p)
        length += table[*p].length;
    return length;
}

// Code points in well-formed UTF-8, and how many of them lie above U+FFFF.
std::size_t scalarCount(const Byte* p, const Byte* end, std::size_t& astral) {
    std::size_t count = 0, four = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        // Byte lanes count continuation bytes and 4-byte leads, flushed every 255 blocks.
        __m128i continuation = zero, leads = zero;
        std::size_t blocks = 0;
        // A lane grows by at most 1 per block, and 255 is the most a byte can hold.
        for (; blocks < 255 && end - p >= 16; ++blocks, p += 16) {
            const __m128i v = load16(p);
            const __m128i c = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))),
                                             _mm_set1_epi8(char(0x80)));
            // SSE2 has no unsigned byte comparison; the larger of v and F0 equals v exactly when v
            // is F0 or above.
            const __m128i l = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xF0))), v);
            // Subtracting the -1 of a match adds one to the lane.
            continuation = _mm_sub_epi8(continuation, c);
            leads = _mm_sub_epi8(leads, l);
        }
        // Summing differences from zero leaves one total in each 64-bit half, so the upper half is
        // shifted down to be read.
        const __m128i c = _mm_sad_epu8(continuation, zero), l = _mm_sad_epu8(leads, zero);
        count += blocks * 16 - std::size_t(_mm_cvtsi128_si32(c)) -
                 std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(c, 8)));
        four += std::size_t(_mm_cvtsi128_si32(l)) +
                std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(l, 8)));
    }
#endif
    for (; p < end; ++p) {
        count += (*p & 0xC0) != 0x80;
        four += *p >= 0xF0;
    }
    astral = four;
    return count;
}

} // namespace

// Empty text is valid, and so are zero bytes, which decodeUtf16 would report as binary.
bool isValidUtf8(std::string_view bytes) {
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const int mask = _mm_movemask_epi8(load16(p));
            if (mask == 0) {
                p += 16;
                continue;
            }
            // Jumps to the first byte that isn't ASCII. It lies inside the block, so p is still
            // before end.
            p += __builtin_ctz(mask);
        }
#endif
        if (*p < 0x80) {
            ++p;
            continue;
        }
        if (readScalar(p, end) < 0) return false;
    }
    return true;
}

// The zero check runs on the finished text, so input that is both ill-formed and holds U+0000 is
// reported as invalid. On a problem the text is empty.
Decoded decodeUtf16(std::string_view bytes, ByteOrder order) {
    if (bytes.size() % 2 != 0) return {{}, DecodeProblem::invalid};
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    std::string text = base::largeBuffer(utf8LengthOfUnits(p, end, order));
    char* out = text.data();
    char* const limit = out + text.size();
    while (p < end) {
#if defined(__SSE2__)
        // Eight bytes of output are enough here, because a block of eight units is narrowed to
        // eight bytes.
        if (end - p >= 16 && limit - out >= 8) {
            const std::size_t run = narrowAsciiBlock(p, out, order);
            p += 2 * run;
            out += run;
            if (run == 8) continue;
        }
#endif
        std::uint32_t unit = unitAt(p, order);
        p += 2;
        // A high surrogate needs a low one right behind it: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (end - p < 2) return {{}, DecodeProblem::invalid};
            const std::uint32_t low = unitAt(p, order);
            if (low < 0xDC00 || low > 0xDFFF) return {{}, DecodeProblem::invalid};
            p += 2;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return {{}, DecodeProblem::invalid};
        }
        out = writeUtf8(out, unit);
    }
    text.resize(std::size_t(out - text.data()));
    // In UTF-8 a zero byte occurs only as U+0000 itself, so a byte search is enough.
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return {{}, DecodeProblem::binary};
    return {std::move(text), DecodeProblem::none};
}

// Can't fail on any input, since the tables have an entry for each of the 256 bytes.
std::string decodeCodePage(std::string_view bytes, CodePage page) {
    const auto& table = page == CodePage::windows1252 ? windows1252_table : latin1_table;
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    std::string text = base::largeBuffer(utf8LengthOfCodePage(p, end, table));
    char* out = text.data();
    char* const limit = out + text.size();
    while (p < end) {
#if defined(__SSE2__)
        if (copyAsciiRun(p, end, out, limit)) continue;
#endif
        const Utf8Sequence& s = table[*p++];
        for (std::size_t i = 0; i < s.length; ++i)
            *out++ = s.bytes[i];
    }
    text.resize(std::size_t(out - text.data()));
    return text;
}

std::optional<std::string> encodeUtf16(std::string_view text, ByteOrder order) {
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = p + text.size();
    std::size_t astral = 0;
    // Two bytes for each character and two more for each above U+FFFF: "a" followed by U+1F600
    // needs 2 * 2 + 2 = 6.
    std::string bytes = base::largeBuffer(2 * scalarCount(p, end, astral) + 2 * astral);
    char* out = bytes.data();
    char* const limit = out + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        // Widening stores 32 bytes whatever the length of the run, so that much room must be left;
        // otherwise characters go one by one.
        if (end - p >= 16 && limit - out >= 32) {
            const std::size_t run = widenAsciiBlock(p, out, order);
            p += run;
            out += 2 * run;
            if (run == 16) continue;
        }
#endif
        const std::int32_t c = readScalar(p, end);
        if (c < 0) return std::nullopt;
        if (c < 0x10000) {
            out = writeUnit(out, std::uint32_t(c), order);
        } else {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            const std::uint32_t v = std::uint32_t(c) - 0x10000;
            out = writeUnit(out, 0xD800 | (v >> 10), order);
            out = writeUnit(out, 0xDC00 | (v & 0x3FF), order);
        }
    }
    bytes.resize(std::size_t(out - bytes.data()));
    return bytes;
}

std::optional<std::string> encodeCodePage(std::string_view text, CodePage page) {
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = p + text.size();
    std::size_t astral = 0;
    // Each character becomes one byte or makes the call fail, so the number of characters is the
    // size. The count above U+FFFF isn't needed here.
    std::string bytes = base::largeBuffer(scalarCount(p, end, astral));
    char* out = bytes.data();
    char* const limit = out + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        if (copyAsciiRun(p, end, out, limit)) continue;
#endif
        const std::int32_t c = readScalar(p, end);
        if (c < 0) return std::nullopt;
        if (page == CodePage::latin1) {
            // Latin-1 bytes equal their code points, so the range check is the whole mapping.
            if (c > 0xFF) return std::nullopt;
            *out++ = char(c);
        } else {
            const auto b = windows1252Byte(c);
            if (!b) return std::nullopt;
            *out++ = char(*b);
        }
    }
    bytes.resize(std::size_t(out - bytes.data()));
    return bytes;
}

} // namespace gwpp::documents::codecs
