#include "vault_keys/base64.hpp"

#include <array>
#include <cstdint>

namespace gwpp::base64 {

static constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static constexpr std::uint8_t not_a_digit = 0xFF;

static constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}();

std::string encode(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

static Failure invalid_symbol(std::string_view text, std::size_t offset) {
    return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) +
                ", offset " + std::to_string(offset) + ".");
}

Result<SecretBytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail("Invalid input length.");
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    SecretBytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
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
        out.push_back(static_cast<unsigned char>(v >> 16));
        if (digits > 2) out.push_back(static_cast<unsigned char>(v >> 8));
        if (digits > 3) out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

} // namespace gwpp::base64
