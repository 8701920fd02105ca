#include "text_codecs.hpp"

#include "large_buffer.hpp"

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

struct Utf8Sequence {
    std::uint8_t length;
    std::array<char, 3> bytes;
};

constexpr Utf8Sequence utf8Of(char32_t c) {
    if (c < 0x80) return {1, {char(c), 0, 0}};
    if (c < 0x800) return {2, {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0}};
    return {3, {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))}};
}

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

// Bytes below 0x80 at the start of [p, end): text is mostly ASCII, so runs move in bulk.
inline std::size_t asciiPrefix(const Byte* p, const Byte* end) {
    const Byte* start = p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0) return std::size_t(p - start) + std::size_t(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return std::size_t(p - start);
}

inline std::uint32_t unitAt(const Byte* p, ByteOrder order) {
    return order == ByteOrder::little ? std::uint32_t(p[0] | (p[1] << 8))
                                      : std::uint32_t((p[0] << 8) | p[1]);
}

// Code units below U+0080 at the start of [p, end) (an even number of bytes).
inline std::size_t asciiUnitPrefix(const Byte* p, const Byte* end, ByteOrder order) {
    std::size_t units = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(order == ByteOrder::little ? 0xFF80 : 0x80FF));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero));
        if (ascii != 0xFFFF) return units + std::size_t(__builtin_ctz(~ascii)) / 2;
        units += 8;
        p += 16;
    }
#endif
    for (; p < end && unitAt(p, order) < 0x80; p += 2)
        ++units;
    return units;
}

inline char* narrowUnits(char* out, const Byte* p, std::size_t units, ByteOrder order) {
#if defined(__SSE2__)
    for (; units >= 16; units -= 16, p += 32, out += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        if (order == ByteOrder::big) {
            a = _mm_srli_epi16(a, 8);
            b = _mm_srli_epi16(b, 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    }
#endif
    const int low = order == ByteOrder::little ? 0 : 1;
    for (; units > 0; --units, p += 2)
        *out++ = char(p[low]);
    return out;
}

inline char* widenBytes(char* out, const Byte* p, std::size_t count, ByteOrder order) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; count >= 16; count -= 16, p += 16, out += 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const bool little = order == ByteOrder::little;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         little ? _mm_unpacklo_epi8(v, zero) : _mm_unpacklo_epi8(zero, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         little ? _mm_unpackhi_epi8(v, zero) : _mm_unpackhi_epi8(zero, v));
    }
#endif
    for (; count > 0; --count, ++p) {
        *out++ = order == ByteOrder::little ? char(*p) : 0;
        *out++ = order == ByteOrder::little ? 0 : char(*p);
    }
    return out;
}

// One well-formed UTF-8 scalar value at p (Unicode's table of well-formed sequences), or -1.
inline std::int32_t readScalar(const Byte*& p, const Byte* end) {
    const Byte b0 = *p;
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    std::size_t left = std::size_t(end - p);
    auto cont = [](Byte b) { return (b & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !cont(p[1])) return -1;
        std::int32_t c = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return -1;
        const Byte lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const Byte hi = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !cont(p[2])) return -1;
        std::int32_t c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
        return c;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return -1;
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

inline char* writeUnit(char* out, std::uint32_t unit, ByteOrder order) {
    const char lo = char(unit & 0xFF);
    const char hi = char(unit >> 8);
    *out++ = order == ByteOrder::little ? lo : hi;
    *out++ = order == ByteOrder::little ? hi : lo;
    return out;
}

std::optional<Byte> windows1252Byte(std::int32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return Byte(c);
    for (std::size_t i = 0; i < windows1252_high.size(); ++i)
        if (windows1252_high[i] == char32_t(c)) return Byte(0x80 + i);
    return std::nullopt;
}

// Exact output sizes, counted first: touching memory that is never used costs more than the
// counting pass.
std::size_t utf8LengthOfUnits(const Byte* p, const Byte* end, ByteOrder order) {
    std::size_t length = 0;
    for (; p + 1 < end; p += 2) {
        const std::uint32_t u = unitAt(p, order);
        length += 1 + (u >= 0x80) + (u >= 0x800) - (u >= 0xD800 && u <= 0xDFFF);
    }
    return length;
}

std::size_t utf8LengthOfCodePage(const Byte* p, const Byte* end,
                                 const std::array<Utf8Sequence, 256>& table) {
    std::size_t length = 0;
    for (; p < end; ++p)
        length += table[*p].length;
    return length;
}

// Code points in well-formed UTF-8, and how many of them lie above U+FFFF.
std::size_t scalarCount(const Byte* p, const Byte* end, std::size_t& astral) {
    std::size_t count = 0, four = 0;
    for (; p < end; ++p) {
        count += (*p & 0xC0) != 0x80;
        four += *p >= 0xF0;
    }
    astral = four;
    return count;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    while (p < end) {
        p += asciiPrefix(p, end);
        if (p < end && readScalar(p, end) < 0) return false;
    }
    return true;
}

Decoded decodeUtf16(std::string_view bytes, ByteOrder order) {
    if (bytes.size() % 2 != 0) return {{}, DecodeProblem::invalid};
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    std::string text = largeBuffer(utf8LengthOfUnits(p, end, order));
    char* out = text.data();
    while (p < end) {
        const std::size_t run = asciiUnitPrefix(p, end, order);
        out = narrowUnits(out, p, run, order);
        p += run * 2;
        if (p == end) break;
        std::uint32_t unit = unitAt(p, order);
        p += 2;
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
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return {{}, DecodeProblem::binary};
    return {std::move(text), DecodeProblem::none};
}

std::string decodeCodePage(std::string_view bytes, CodePage page) {
    const auto& table = page == CodePage::windows1252 ? windows1252_table : latin1_table;
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* end = p + bytes.size();
    std::string text = largeBuffer(utf8LengthOfCodePage(p, end, table));
    char* out = text.data();
    while (p < end) {
        const std::size_t run = asciiPrefix(p, end);
        std::memcpy(out, p, run);
        out += run;
        p += run;
        if (p == end) break;
        const Utf8Sequence& s = table[*p++];
        std::memcpy(out, s.bytes.data(), 3);
        out += s.length;
    }
    text.resize(std::size_t(out - text.data()));
    return text;
}

std::optional<std::string> encodeUtf16(std::string_view text, ByteOrder order) {
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = p + text.size();
    std::size_t astral = 0;
    std::string bytes = largeBuffer(2 * scalarCount(p, end, astral) + 2 * astral);
    char* out = bytes.data();
    while (p < end) {
        const std::size_t run = asciiPrefix(p, end);
        out = widenBytes(out, p, run, order);
        p += run;
        if (p == end) break;
        const std::int32_t c = readScalar(p, end);
        if (c < 0) return std::nullopt;
        if (c < 0x10000) {
            out = writeUnit(out, std::uint32_t(c), order);
        } else {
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
    std::string bytes = largeBuffer(scalarCount(p, end, astral));
    char* out = bytes.data();
    while (p < end) {
        const std::size_t run = asciiPrefix(p, end);
        std::memcpy(out, p, run);
        out += run;
        p += run;
        if (p == end) break;
        const std::int32_t c = readScalar(p, end);
        if (c < 0) return std::nullopt;
        if (page == CodePage::latin1) {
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
