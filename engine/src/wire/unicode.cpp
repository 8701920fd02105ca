/*
 * Checks, decodes and trims UTF-8 text, with ICU answering the questions about character
 * properties. utf8_sequence_length alone decides what a well-formed sequence is; the validator and
 * the decoder rest on it, and the trimming rests on the decoder. valid_utf8 scans texts below 4
 * MiB on the calling thread and gives longer ones to the worker pool in pieces cut at bytes that
 * can start a sequence. The functions keep no state between calls.
 */
#include "wire/unicode.hpp"

#include "common/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <tbb/parallel_for.h>
#include <unicode/uchar.h>
#include <utility>
#include <vector>

namespace gwpp {

std::size_t utf8_sequence_length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The length check comes first because the reads of at(1) and beyond have no bounds check of
    // their own.
    if (bytes.size() < length) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Whether bytes[from, to) is UTF-8, a sequence that starts before `to` checked in full.
static bool valid_utf8_range(std::string_view bytes, std::size_t from, std::size_t to) {
    const char* p = bytes.data();
    std::size_t i = from;
    while (i < to) {
        // Plain ASCII runs eight bytes at a time: the common case for request texts.
        while (i + 8 <= to) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A top bit set in any of the eight bytes means non-ASCII, so the byte-wise steps
            // below walk up to that byte.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= to) break;
        if (static_cast<unsigned char>(p[i]) < 0x80) {
            ++i;
            continue;
        }
        // The view runs to the end of the whole text, not to `to`, so a sequence straddling the
        // border is not mistaken for a cut one.
        std::size_t length = utf8_sequence_length(bytes.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::vector<std::size_t> utf8_piece_starts(std::string_view text, std::size_t piece_bytes) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = piece_bytes; at < text.size(); at += piece_bytes) {
        // A skipped run of continuation bytes can carry the last start past `at`. With piece_bytes
        // 1, a three-byte character and "a" give {0, 3, 4}: at 1 moves on to 3, while at 2 and at
        // 3 add nothing new. piece_bytes must not be 0, or the loop would not advance.
        std::size_t start = std::max(at, starts.back());
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            ++start;
        if (start < text.size() && start > starts.back()) starts.push_back(start);
    }
    starts.push_back(text.size());
    return starts;
}

// Long texts are checked by the pool, piece by piece.
static constexpr std::size_t parallel_bytes = std::size_t{4} << 20;
static constexpr std::size_t piece_bytes = std::size_t{1} << 20;

bool valid_utf8(std::string_view bytes) {
    if (bytes.size() < parallel_bytes) return valid_utf8_range(bytes, 0, bytes.size());
    const std::vector<std::size_t> starts = utf8_piece_starts(bytes, piece_bytes);
    std::atomic<bool> valid = true;
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, starts.size() - 1, [&](std::size_t k) {
            // The flag only goes from true to false, so the order of the pieces does not matter,
            // and pieces begun after a failure skip their scan.
            if (valid && !valid_utf8_range(bytes, starts[k], starts[k + 1])) valid = false;
        });
    });
    return valid;
}

bool is_unicode_white_space(char32_t code_point) {
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

bool is_unprintable(char32_t code_point) {
    switch (u_charType(static_cast<UChar32>(code_point))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
        return true;
    default:
        return false;
    }
}

std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view text, std::size_t i) {
    std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return {0, 0};
    auto byte = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]));
    };
    // Indexed by sequence length, this keeps the payload bits of the lead byte. E2 82 AC has
    // length 3: 0x2, then 0x82, then 0x20AC.
    static constexpr char32_t lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte(0) & lead_mask[length];
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (byte(k) & 0x3F);
    return {c, length};
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        auto [c, length] = decode_utf8_at(text, begin);
        // A length of 0 must stop the loop, since begin would otherwise stay where it is.
        if (length == 0 || !is_unicode_white_space(c)) break;
        begin += length;
    }
    while (end > begin) {
        std::size_t lead = end - 1;
        // Steps back over at most three continuation bytes, as a sequence has no more than four
        // bytes in all.
        while (lead > begin && end - lead < 4 &&
               (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        auto [c, length] = decode_utf8_at(text, lead);
        // The decoded sequence must end exactly at `end`; otherwise the tail is malformed and
        // stays untrimmed.
        if (length != end - lead || !is_unicode_white_space(c)) break;
        end = lead;
    }
    return text.substr(begin, end - begin);
}

} // namespace gwpp
