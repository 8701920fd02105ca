#include "wire/json_out.hpp"

#include "wire/number_format.hpp"
#include "wire/unicode.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gwpp {

static constexpr std::size_t initial_capacity = 128;
static constexpr std::size_t long_text = 64 * 1024;
static constexpr std::size_t tail_room = 4096;
static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

JsonOut::JsonOut() {
    out_.reserve(initial_capacity);
}

void JsonOut::before_value() {
    if (after_value_) out_ += ',';
    after_value_ = true;
}

void JsonOut::begin_object() {
    before_value();
    out_ += '{';
    after_value_ = false;
}

void JsonOut::end_object() {
    out_ += '}';
    after_value_ = true;
}

void JsonOut::begin_array() {
    before_value();
    out_ += '[';
    after_value_ = false;
}

void JsonOut::end_array() {
    out_ += ']';
    after_value_ = true;
}

void JsonOut::key(std::string_view name) {
    string(name);
    out_ += ':';
    after_value_ = false;
}

static bool needs_care(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

// Index of the first byte at or after from that needs escaping or a UTF-8 check: long texts
// (a whole unlocked document) are scanned sixteen bytes at a time.
static std::size_t plain_ascii_run(std::string_view text, std::size_t from) {
    std::size_t i = from, n = text.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    while (i + 16 <= n) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_min_epu8(chunk, below_space), chunk));
        int mask = _mm_movemask_epi8(special) | _mm_movemask_epi8(chunk); // high bit: non-ASCII
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    while (i < n && !needs_care(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

static std::size_t escape_length(unsigned char c) {
    switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
        return 2;
    default:
        return 6; // \u00XX
    }
}

// The written length of text between its quotes: counted first, so that a long text is
// copied into the reply once instead of doubling the reply (and its wipe) on growth.
static std::size_t written_length(std::string_view text) {
    std::size_t length = 0, i = 0, n = text.size();
    while (i < n) {
        std::size_t run = plain_ascii_run(text, i);
        length += run - i;
        i = run;
        if (i == n) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t sequence = utf8_sequence_length(text.substr(i));
            length += sequence == 0 ? replacement_character.size() : sequence;
            i += sequence == 0 ? 1 : sequence;
        } else {
            length += escape_length(c);
            ++i;
        }
    }
    return length;
}

void JsonOut::string(std::string_view text) {
    before_value();
    std::size_t needed = out_.size() + written_length(text) + 2;
    // A long text leaves room for the short members that follow it, which would otherwise
    // double the block.
    if (needed > out_.capacity())
        out_.reserve(text.size() < long_text ? needed : needed + tail_room);
    out_ += '"';
    std::size_t i = 0, n = text.size();
    while (i < n) {
        std::size_t run = plain_ascii_run(text, i);
        out_.append(text.data() + i, run - i);
        i = run;
        if (i == n) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Replies must stay valid UTF-8 even if a handler let a raw byte through.
            std::size_t length = utf8_sequence_length(text.substr(i));
            if (length == 0) {
                out_ += replacement_character;
                ++i;
            } else {
                out_.append(text.data() + i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\t':
            out_ += "\\t";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\r':
            out_ += "\\r";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out_.append(escape, sizeof escape);
        }
        }
    }
    out_ += '"';
}

void JsonOut::uint64(std::uint64_t value) {
    before_value();
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

void JsonOut::uint128(u128 value) {
    before_value();
    out_ += format_u128(value);
}

void JsonOut::f64(double value) {
    if (!std::isfinite(value)) return null();
    before_value();
    out_ += format_f64(value);
}

void JsonOut::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonOut::null() {
    before_value();
    out_ += "null";
}

} // namespace gwpp
