/*
 * Trims, cuts, validates and repairs UTF-8 with ICU's macros. Trimming and cutting return views
 * into the caller's text, which must outlive them, while the repairing and lower-casing functions
 * return new strings. Validation and repair share decode_one and work at any size; trimming and
 * cutting use ICU's 32-bit offsets over the whole text.
 */
#include "security_audit/unicode_text.hpp"

#include <cstdint>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace gwpp::security_audit {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Texts passed here must fit in int32_t, the index type used with the ICU macros.
int32_t length_of(std::string_view text) {
    return static_cast<int32_t>(text.size());
}

// Decodes one scalar value at `at`; returns its length in bytes, and c < 0 for an invalid
// sequence (then the length of its maximal invalid part). Works on texts of any size.
std::size_t decode_one(const uint8_t* bytes, std::size_t size, std::size_t at, UChar32& c) {
    // A sequence has at most four bytes, so a small window keeps the 32-bit index in range. Near
    // the end it shrinks, and a cut-off sequence counts as invalid instead of being read past the
    // text. The caller guarantees at < size.
    int32_t window = static_cast<int32_t>(size - at < 4 ? size - at : 4);
    int32_t length = 0;
    U8_NEXT(bytes + at, length, window, c);
    return static_cast<std::size_t>(length);
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = length_of(text);
    int32_t begin = 0;
    while (begin < length) {
        // The macro moves its index before the character is judged, so a copy is advanced and kept
        // only for white space.
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    // Stopping at begin makes an all-blank text come out empty.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = length_of(text);
    int32_t at = 0;
    // Steps over whole sequences, so the cut never splits a character: two scalars of "aéb" are
    // three bytes.
    for (std::size_t taken = 0; taken < count && at < length; ++taken)
        U8_FWD_1(bytes, at, length);
    return text.substr(0, static_cast<std::size_t>(at));
}

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Source text is mostly ASCII: test eight bytes at a time.
        if (size - at >= 8) {
            // Copied with memcpy because the position may be unaligned; the mask tests the top bit
            // of each byte, so byte order does not matter.
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        UChar32 c;
        at += decode_one(bytes, size, at, c);
        if (c < 0) return false;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        UChar32 c;
        std::size_t length = decode_one(bytes, text.size(), at, c);
        // One replacement stands for each maximal invalid part: "a", 0xFF, "b" becomes five bytes,
        // which is why the reserved size is only a first guess.
        if (c < 0) {
            out += replacement_character;
        } else {
            out.append(text.data() + at, length);
        }
        at += length;
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes above 0x7F stay untouched, so multi-byte characters survive.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace gwpp::security_audit
