/*
 * Encodes and decodes strict padded base64, sharing large inputs out to the worker pool. Encoding
 * sizes the output first, writes whole groups, in parallel only for long texts broken into lines,
 * and leaves the last one or two bytes to encode_tail. Decoding settles length and padding, runs
 * decode_groups over the unpadded groups and then treats the padded group by itself. In both
 * directions a parallel task computes its output range from its index, so tasks never write the
 * same bytes.
 */
#include "vault_keys/base64.hpp"

#include "common/worker_pool.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <tbb/parallel_for.h>

namespace gwpp::base64 {

static constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static constexpr std::uint8_t not_a_digit = 0xFF;

// Digits are at most 63 and the marker 0xFF has its top bit set, which lets decode_groups test
// four symbols with one OR. "=" counts as no digit.
static constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}();

// Encodes whole groups of three into exactly 4 * (n / 3) characters at `out`.
static char* encode_groups(const unsigned char* in, std::size_t groups, char* out) {
    // The bytes 4D 61 6E form 0x4D616E, which splits into 19, 22, 5 and 46, or "TWFu". The
    // returned pointer is where the caller may put a line feed.
    for (; groups > 0; --groups, in += 3, out += 4) {
        const std::uint32_t v = (in[0] << 16) | (in[1] << 8) | in[2];
        out[0] = alphabet[(v >> 18) & 63];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = alphabet[(v >> 6) & 63];
        out[3] = alphabet[v & 63];
    }
    return out;
}

// Takes one or two bytes, never none. The missing bytes count as zero, so 4D alone gives "TQ==".
static void encode_tail(std::span<const unsigned char> rest, char* out) {
    std::uint32_t v = rest[0] << 16;
    if (rest.size() == 2) v |= rest[1] << 8;
    out[0] = alphabet[(v >> 18) & 63];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = rest.size() == 2 ? alphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
}

std::string encode(std::span<const unsigned char> bytes) {
    std::string out;
    encode_lines(bytes, 0, out);
    return out;
}

// Whole lines of a long text are encoded by the worker pool, a block of lines at a time.
static constexpr std::size_t parallel_bytes = std::size_t{4} << 20;
static constexpr std::size_t block_lines = 8192;
static constexpr std::size_t piece_chars = std::size_t{1} << 20; // whole groups

void encode_lines(std::span<const unsigned char> bytes, std::size_t line_length, std::string& out) {
    // A started group counts in full, and the last line gets no break even when it is full: 96
    // bytes give 128 characters and, at 64 per line, 127 / 64 = 1 break.
    const std::size_t chars = (bytes.size() + 2) / 3 * 4;
    const std::size_t breaks = line_length > 0 && chars > 0 ? (chars - 1) / line_length : 0;
    const std::size_t start = out.size();
    out.resize(start + chars + breaks);
    // Taken after the resize, which may move the buffer; for the same reason the input must not be
    // a view of out.
    char* at = out.data() + start;
    // Lines whose length is a multiple of four hold whole groups.
    const std::size_t groups_per_line =
        line_length > 0 && line_length % 4 == 0 ? line_length / 4 : bytes.size() / 3;
    std::size_t whole = bytes.size() / 3;
    const unsigned char* in = bytes.data();
    if (bytes.size() >= parallel_bytes && line_length > 0 && line_length % 4 == 0) {
        // Every full line but the text's last is followed by its line feed.
        const std::size_t lines = whole / groups_per_line;
        in_worker_pool([&] {
            tbb::parallel_for(
                std::size_t{0}, (lines + block_lines - 1) / block_lines, [&](std::size_t b) {
                    const std::size_t last = std::min(lines, (b + 1) * block_lines);
                    for (std::size_t line = b * block_lines; line < last; ++line) {
                        char* o = encode_groups(in + line * groups_per_line * 3, groups_per_line,
                                                at + line * (line_length + 1));
                        // The last full line gets a line feed only if leftover groups or a tail
                        // follow it.
                        if (line + 1 < lines || whole % groups_per_line != 0 ||
                            bytes.size() % 3 != 0)
                            *o = '\n';
                    }
                });
        });
        in += lines * groups_per_line * 3;
        // When nothing is left over, this points past the text, but then neither the loop nor the
        // tail below writes.
        at += lines * (line_length + 1);
        whole -= lines * groups_per_line;
    }
    while (whole > 0) {
        const std::size_t n = std::min(whole, groups_per_line);
        at = encode_groups(in, n, at);
        in += 3 * n;
        whole -= n;
        // The comparison with out.size() leaves out the line feed after a full line that ends the
        // text.
        if (line_length > 0 && n == groups_per_line &&
            static_cast<std::size_t>(at - out.data()) < out.size())
            *at++ = '\n';
    }
    if (bytes.size() % 3 != 0) encode_tail(bytes.subspan(bytes.size() / 3 * 3), at);
}

// The symbol is reported as its decimal byte value and the offset counts from the start of the
// whole text.
static Failure invalid_symbol(std::string_view text, std::size_t offset) {
    return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) +
                ", offset " + std::to_string(offset) + ".");
}

// Decodes the whole groups of text[from, to) at out; the offset of the first bad symbol, or
// npos.
static std::size_t decode_groups(std::string_view text, std::size_t from, std::size_t to,
                                 unsigned char* out) {
    // The range must hold whole groups, as four symbols are read per step. Offsets stay relative
    // to the full text even when a piece is decoded.
    for (std::size_t i = from; i < to; i += 4, out += 3) {
        const std::uint32_t a = digit_values[static_cast<unsigned char>(text[i])];
        const std::uint32_t b = digit_values[static_cast<unsigned char>(text[i + 1])];
        const std::uint32_t c = digit_values[static_cast<unsigned char>(text[i + 2])];
        const std::uint32_t d = digit_values[static_cast<unsigned char>(text[i + 3])];
        if (((a | b | c | d) & 0x80) != 0) {
            for (std::size_t k = 0; k < 4; ++k)
                if (digit_values[static_cast<unsigned char>(text[i + k])] == not_a_digit)
                    return i + k;
        }
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    return std::string_view::npos;
}

Result<SecretBytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail("Invalid input length.");
    std::size_t padding = 0;
    // The length is a nonzero multiple of four here, so the second-last character exists. A third
    // "=" falls among the digits and is refused as an invalid symbol.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    const std::size_t full = padding > 0 ? text.size() - 4 : text.size();
    SecretBytes out;
    if (full >= parallel_bytes) {
        // The fresh block's page faults are taken by the pool before the serial zero-fill.
        out.reserve(text.size() / 4 * 3);
        touch_in_pool(out.data(), out.capacity());
    }
    out.resize(text.size() / 4 * 3 - padding);
    std::size_t bad = std::string_view::npos;
    if (full >= parallel_bytes) {
        // Pieces of whole groups side by side; the first bad symbol of the text is reported.
        const std::size_t pieces = (full + piece_chars - 1) / piece_chars;
        // Holds the smallest bad offset so far; npos is the largest value, so a piece without
        // errors never changes it.
        std::atomic<std::size_t> first_bad = std::string_view::npos;
        in_worker_pool([&] {
            tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
                const std::size_t from = k * piece_chars, to = std::min(full, from + piece_chars);
                const std::size_t found = decode_groups(text, from, to, out.data() + from / 4 * 3);
                std::size_t seen = first_bad.load();
                // A failed exchange reloads seen, so the loop ends once this offset is stored or a
                // smaller one is already there.
                while (found < seen && !first_bad.compare_exchange_weak(seen, found)) {
                }
            });
        });
        bad = first_bad;
    } else {
        bad = decode_groups(text, 0, full, out.data());
    }
    if (bad != std::string_view::npos) return invalid_symbol(text, bad);
    unsigned char* at = out.data() + full / 4 * 3;
    // Absent digits count as zero. "TWE=" gives 0x4D6100, whose low byte is zero, so 4D 61 comes
    // out; "TWF=" gives 0x4D6140 and is refused with symbol 70 at offset 2.
    if (padding > 0) {
        const std::size_t i = full;
        const std::size_t digits = 4 - padding;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint32_t d = 0;
            if (k < digits) {
                d = digit_values[static_cast<unsigned char>(text[i + k])];
                if (d == not_a_digit) return invalid_symbol(text, i + k);
            }
            v = (v << 6) | d;
        }
        // Spare bits of a padded group must be zero, so each byte string has one text.
        if ((digits == 2 && (v & 0xFFFF) != 0) || (digits == 3 && (v & 0xFF) != 0))
            return fail("Invalid last symbol " +
                        std::to_string(static_cast<unsigned char>(text[i + digits - 1])) +
                        ", offset " + std::to_string(i + digits - 1) + ".");
        at[0] = static_cast<unsigned char>(v >> 16);
        // With two digits the output has room for one byte only.
        if (digits == 3) at[1] = static_cast<unsigned char>(v >> 8);
    }
    return out;
}

} // namespace gwpp::base64
