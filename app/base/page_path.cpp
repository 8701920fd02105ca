/*
 * Maps path bytes to valid UTF-8 text and back without loss. pathForPage walks the bytes by
 * well-formed sequence and writes each stray byte as a replacement character plus a selector;
 * pathFromPage looks for exactly those pairs and copies the rest. sequenceLength decides what is
 * stray, and selectorAt and appendSelector must agree on the selector's encoding, or names would
 * not come back as the same bytes.
 */
#include "base/page_path.hpp"

#include <cstddef>
#include <optional>

namespace gwpp::base {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char32_t first_selector = 0xE0100;             // byte 0x80
constexpr char32_t own_replacement_mark = 0xE0180;       // after a U+FFFD of the name itself
constexpr std::size_t selector_bytes = 4;

unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool inRange(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
    // The bounds test comes first, so a sequence cut off by the end fails here without reading
    // past it.
    return at < text.size() && byteAt(text, at) >= low && byteAt(text, at) <= high;
}

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = byteAt(text, at);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return inRange(text, at + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // Narrower second-byte ranges shut out overlong forms after E0 and surrogates after ED.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return inRange(text, at + 1, low, high) && inRange(text, at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(text, at + 1, low, high) && inRange(text, at + 2, 0x80, 0xBF) &&
                       inRange(text, at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// Selectors and the mark lie in U+E0100..U+E01BF, encoded F3 A0 84..86 80..BF.
std::optional<char32_t> selectorAt(std::string_view text, std::size_t at) {
    if (!(inRange(text, at, 0xF3, 0xF3) && inRange(text, at + 1, 0xA0, 0xA0) &&
          inRange(text, at + 2, 0x84, 0x86) && inRange(text, at + 3, 0x80, 0xBF)))
        return std::nullopt;
    const char32_t point = 0xE0000 | char32_t(byteAt(text, at + 2) & 0x3F) << 6 |
                           char32_t(byteAt(text, at + 3) & 0x3F);
    // The byte pattern alone would reach U+E01BF; points above the mark are ordinary text here.
    if (point > own_replacement_mark) return std::nullopt;
    return point;
}

void appendSelector(std::string& out, char32_t point) {
    out += '\xF3';
    out += '\xA0';
    out += char(0x80 | ((point >> 6) & 0x3F));
    out += char(0x80 | (point & 0x3F));
}

} // namespace

std::string pathForPage(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length == 0) {
            out += replacement;
            // length is 0 only for bytes from 0x80 up, so the subtraction cannot go negative. 0xFF
            // becomes U+E017F, written F3 A0 85 BF.
            appendSelector(out, first_selector + (byteAt(bytes, at) - 0x80));
            ++at;
            continue;
        }
        out += bytes.substr(at, length);
        at += length;
        // at already points behind the U+FFFD. Without the mark, a name holding U+FFFD and then
        // U+E0100 would come back as the single byte 0x80.
        if (bytes.substr(at - length, length) == replacement && selectorAt(bytes, at))
            appendSelector(out, own_replacement_mark);
    }
    return out;
}

std::string pathFromPage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, replacement.size()) == replacement) {
            const std::size_t after = at + replacement.size();
            if (const auto selector = selectorAt(text, after)) {
                if (*selector == own_replacement_mark)
                    out += replacement;
                else
                    out += char(0x80 + (*selector - first_selector));
                at = after + selector_bytes;
                continue;
            }
        }
        // A U+FFFD with no selector behind it lands here too and is copied as it stands, byte by
        // byte.
        out += text[at];
        ++at;
    }
    return out;
}

} // namespace gwpp::base
