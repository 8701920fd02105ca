/*
 * Decodes Base64 through one 256-entry table that gives a character's 6-bit value, or -1 outside
 * the alphabet. The strict decoder takes the text in groups of four and gives up at a character
 * out of place. The lenient one passes over the text twice: it counts symbols to check the size
 * against the limit, then decodes.
 */
#include "base/base64_decode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace gwpp::base {

namespace {

constexpr std::array<std::int8_t, 256> decoding_table = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

} // namespace

std::optional<std::string> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            // Padding is accepted only in the last two places of the last group; any other '=' is
            // looked up in the table, gets -1 and fails the text.
            if (c == '=' && last && i >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int value = decoding_table[static_cast<unsigned char>(c)];
            if (value < 0 || padding > 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // Three bytes sit in 24 bits. "QQ==" gives 16, 16 and two padding places: group is
        // 0x410000, so only 0x41 is written.
        bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xff));
        if (padding < 1) bytes.push_back(static_cast<char>(group & 0xff));
    }
    return bytes;
}

std::optional<std::string> decodeBase64Lenient(std::string_view text, std::size_t maxBytes) {
    const std::size_t end = std::min(text.find('='), text.size());
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (decoding_table[static_cast<unsigned char>(text[i])] >= 0) ++symbols;
    // Seven symbols give 3 + 2 = 5 bytes; a single leftover symbol holds just 6 bits and gives
    // none.
    const std::size_t size = symbols / 4 * 3 + (symbols % 4 > 1 ? symbols % 4 - 1 : 0);
    if (size > maxBytes) return std::nullopt;
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int value = decoding_table[static_cast<unsigned char>(text[i])];
        if (value < 0) continue;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>(bits >> held & 0xff));
        }
    }
    return bytes;
}

} // namespace gwpp::base
