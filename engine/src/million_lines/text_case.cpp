/*
 * Trims and lower-cases lines, with a cheap byte path for ASCII and ICU for the rest. Trimming
 * returns a view into its argument, while folding writes to a string that the caller can reuse
 * from line to line. Text too long for ICU's 32-bit lengths takes the ASCII path in both cases.
 */
#include "million_lines/text_case.hpp"

#include <algorithm>
#include <cstdint>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace gwpp::million_lines {

// The range covers tab, line feed, vertical tab, form feed and carriage return, bytes 9 to 13.
static bool is_ascii_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static char ascii_lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// ICU's UTF-8 helpers take 32-bit lengths; a line beyond that is trimmed of ASCII space only.
constexpr std::size_t max_unicode_length = 0x7fff'ffff;

static std::string_view trim_ascii_space(std::string_view text) {
    auto start = std::find_if_not(text.begin(), text.end(), [](char c) {
        return is_ascii_space(static_cast<unsigned char>(c));
    });
    // The backward search ends at start, so text of nothing but space gives an empty view rather
    // than crossing over.
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(start), [](char c) {
                   return is_ascii_space(static_cast<unsigned char>(c));
               }).base();
    return {start, end};
}

std::string_view trim_unicode_space(std::string_view text) {
    if (text.size() > max_unicode_length) return trim_ascii_space(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        if (bytes[start] < 0x80) {
            if (!is_ascii_space(bytes[start])) break;
            ++start;
            continue;
        }
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative c marks an ill-formed sequence, which ends the trimming and stays in the
        // line. Until this test passes, start still points before the character just read.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        // In UTF-8 a byte below 0x80 is never part of a longer sequence, so the last byte alone
        // decides here.
        if (bytes[end - 1] < 0x80) {
            if (!is_ascii_space(bytes[end - 1])) break;
            --end;
            continue;
        }
        int32_t previous = end;
        UChar32 c;
        // Passing start as the lower bound keeps the backward step out of what the first loop
        // removed.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void ascii_lower_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(), ascii_lower_char);
}

std::string ascii_lower(std::string_view text) {
    std::string out;
    ascii_lower_into(text, out);
    return out;
}

// text must not be a view into out, which is cleared before ICU reads text.
void unicode_lower_into(std::string_view text, std::string& out) {
    // ASCII lines are the common case and fold the same either way.
    if (is_ascii(text) || text.size() > max_unicode_length) {
        ascii_lower_into(text, out);
        return;
    }
    // The sink appends, so what a reused string still holds has to go first.
    out.clear();
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    // The fallback resizes out and overwrites all of it, so no partial ICU output survives.
    if (U_FAILURE(status)) ascii_lower_into(text, out);
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    unicode_lower_into(text, out);
    return out;
}

} // namespace gwpp::million_lines
