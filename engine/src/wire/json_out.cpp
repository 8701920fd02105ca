#include "wire/json_out.hpp"

#include "common/worker_pool.hpp"
#include "wire/number_format.hpp"
#include "wire/unicode.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tbb/parallel_for.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gwpp {

static constexpr std::size_t initial_capacity = 128;
static constexpr std::size_t long_text = 64 * 1024;
static constexpr std::size_t tail_room = 4096;
// Texts from this size on are escaped by the pool, in pieces of about this size.
static constexpr std::size_t parallel_text = std::size_t{4} << 20;
static constexpr std::size_t parallel_piece = std::size_t{1} << 20;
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

// Index of the first byte in [from, to) that needs escaping or a UTF-8 check, else to: long
// texts (a whole unlocked document) are scanned sixteen bytes at a time. The bound keeps a
// piece of a long plain text from scanning on to the text's end.
static std::size_t plain_ascii_run(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t i = from, n = to;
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

static bool plain_lines_range(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from;; ++i) {
        i = plain_ascii_run(text, i, to);
        if (i == to) return true;
        if (text[i] != '\n') return false;
    }
}

bool plain_lines(std::string_view text) {
    if (text.size() < parallel_text) return plain_lines_range(text, 0, text.size());
    const std::size_t pieces = (text.size() + parallel_piece - 1) / parallel_piece;
    std::atomic<bool> plain = true;
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            std::size_t from = k * parallel_piece;
            if (plain &&
                !plain_lines_range(text, from, std::min(text.size(), from + parallel_piece)))
                plain = false;
        });
    });
    return plain;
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

// The written length of text[begin, end) between its quotes: counted first, so that a long
// text is copied into the reply once instead of doubling the reply (and its wipe) on growth.
// A range starts on a byte that is not a UTF-8 continuation byte, and looks past its end only
// to check a sequence, as a scan of the whole text would.
static std::size_t written_length(std::string_view text, std::size_t begin, std::size_t end) {
    std::size_t length = 0, i = begin;
    while (i < end) {
        std::size_t run = plain_ascii_run(text, i, end);
        length += run - i;
        i = run;
        if (i == end) break;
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

// Writes text[begin, end) escaped at out; returns the end of what was written.
static char* write_escaped(std::string_view text, std::size_t begin, std::size_t end, char* out) {
    std::size_t i = begin;
    while (i < end) {
        std::size_t run = plain_ascii_run(text, i, end);
        std::memcpy(out, text.data() + i, run - i);
        out += run - i;
        i = run;
        if (i == end) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Replies must stay valid UTF-8 even if a handler let a raw byte through.
            std::size_t length = utf8_sequence_length(text.substr(i));
            if (length == 0) {
                std::memcpy(out, replacement_character.data(), replacement_character.size());
                out += replacement_character.size();
                ++i;
            } else {
                std::memcpy(out, text.data() + i, length);
                out += length;
                i += length;
            }
            continue;
        }
        ++i;
        char escape[6] = {'\\', 0};
        std::size_t length = 2;
        switch (c) {
        case '"':
            escape[1] = '"';
            break;
        case '\\':
            escape[1] = '\\';
            break;
        case '\b':
            escape[1] = 'b';
            break;
        case '\t':
            escape[1] = 't';
            break;
        case '\n':
            escape[1] = 'n';
            break;
        case '\f':
            escape[1] = 'f';
            break;
        case '\r':
            escape[1] = 'r';
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            escape[1] = 'u';
            escape[2] = '0';
            escape[3] = '0';
            escape[4] = hex[c >> 4];
            escape[5] = hex[c & 0xF];
            length = 6;
        }
        }
        std::memcpy(out, escape, length);
        out += length;
    }
    return out;
}

// Grows the text by length bytes for the pool to write, the fresh block first touched by the
// pool.
static char* grow_for_pool(SecretString& out, std::size_t length) {
    const std::size_t at = out.size();
    out.reserve(at + length + 1 + tail_room);
    touch_in_pool(out.data() + at, length);
    out.resize(at + length);
    return out.data() + at;
}

// A long text is cut into pieces that the pool counts and writes side by side.
void JsonOut::long_string(std::string_view text) {
    const std::vector<std::size_t> starts = utf8_piece_starts(text, parallel_piece);
    const std::size_t pieces = starts.size() - 1;
    std::vector<std::size_t> offsets(pieces + 1, 0);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            offsets[k + 1] = written_length(text, starts[k], starts[k + 1]);
        });
    });
    for (std::size_t k = 0; k < pieces; ++k)
        offsets[k + 1] += offsets[k];
    out_ += '"';
    char* base = grow_for_pool(out_, offsets.back());
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            write_escaped(text, starts[k], starts[k + 1], base + offsets[k]);
        });
    });
    out_ += '"';
}

void JsonOut::joined_string(const JoinedLines& text) {
    const std::vector<std::string_view>& lines = text.lines;
    if (lines.size() == 1) return string(lines[0]);
    before_value();
    std::string separator(written_length(text.separator, 0, text.separator.size()), '\0');
    write_escaped(text.separator, 0, text.separator.size(), separator.data());
    out_ += '"';
    append_joined(lines, separator, text.plain);
    out_ += '"';
}

void JsonOut::string_array(const std::vector<std::string_view>& texts) {
    before_value();
    if (texts.empty()) {
        out_ += "[]";
        return;
    }
    out_ += "[\"";
    append_joined(texts, "\",\"");
    out_ += "\"]";
}

// The texts escaped (copied when plain), with `between` as it is between each two. Pieces of whole
// texts of about parallel_piece bytes are counted and written side by side.
void JsonOut::append_joined(const std::vector<std::string_view>& texts, std::string_view between,
                            bool plain) {
    std::vector<std::size_t> starts{0};
    std::size_t bytes = 0, total = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        bytes += texts[i].size();
        total += texts[i].size();
        if (bytes >= parallel_piece && i + 1 < texts.size()) {
            starts.push_back(i + 1);
            bytes = 0;
        }
    }
    starts.push_back(texts.size());
    const std::size_t pieces = starts.size() - 1;
    const auto write_piece = [&](std::size_t k, char* out) {
        for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
            if (i > 0) {
                std::memcpy(out, between.data(), between.size());
                out += between.size();
            }
            if (plain) {
                std::memcpy(out, texts[i].data(), texts[i].size());
                out += texts[i].size();
            } else {
                out = write_escaped(texts[i], 0, texts[i].size(), out);
            }
        }
    };
    std::vector<std::size_t> offsets(pieces + 1, 0);
    const auto count_piece = [&](std::size_t k) {
        std::size_t length = 0;
        for (std::size_t i = starts[k]; i < starts[k + 1]; ++i)
            length += (i > 0 ? between.size() : 0) +
                      (plain ? texts[i].size() : written_length(texts[i], 0, texts[i].size()));
        offsets[k + 1] = length;
    };
    const bool parallel = total >= parallel_text;
    if (parallel) {
        in_worker_pool([&] { tbb::parallel_for(std::size_t{0}, pieces, count_piece); });
    } else {
        for (std::size_t k = 0; k < pieces; ++k)
            count_piece(k);
    }
    for (std::size_t k = 0; k < pieces; ++k)
        offsets[k + 1] += offsets[k];
    if (parallel) {
        char* base = grow_for_pool(out_, offsets.back());
        in_worker_pool([&] {
            tbb::parallel_for(std::size_t{0}, pieces,
                              [&](std::size_t k) { write_piece(k, base + offsets[k]); });
        });
    } else {
        const std::size_t at = out_.size();
        out_.reserve(at + offsets.back() + 1);
        out_.resize(at + offsets.back());
        for (std::size_t k = 0; k < pieces; ++k)
            write_piece(k, out_.data() + at + offsets[k]);
    }
}

void JsonOut::string(std::string_view text) {
    before_value();
    if (text.size() >= parallel_text) return long_string(text);
    std::size_t length = written_length(text, 0, text.size());
    std::size_t at = out_.size();
    std::size_t needed = at + length + 2;
    // A long text leaves room for the short members that follow it, which would otherwise
    // double the block.
    if (needed > out_.capacity())
        out_.reserve(text.size() < long_text ? needed : needed + tail_room);
    out_.resize(needed);
    out_[at] = '"';
    write_escaped(text, 0, text.size(), out_.data() + at + 1);
    out_[needed - 1] = '"';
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
