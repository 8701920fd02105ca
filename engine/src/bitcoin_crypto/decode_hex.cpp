/*
 * Turns hex text into bytes in two passes: the first strips the ends, one prefix and all inner
 * white space into a digit buffer, the second checks and joins the digits in pairs. Empty input
 * gives empty bytes.
 */
#include "bitcoin_crypto/bitcoin_crypto.hpp"
#include "wire/unicode.hpp"

namespace gwpp::bitcoin_crypto {

static constexpr std::string_view odd_hex = "Hex input must have an even number of characters.";
static constexpr std::string_view invalid_hex = "Invalid hex character: ";

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of the valid UTF-8 sequence at the front of text.
static char32_t first_code_point(std::string_view text, std::size_t length) {
    // Indexed by sequence length, it keeps the payload bits of the lead byte. C3 A9 gives 3, then
    // 3 << 6 | 0x29 = 0xE9.
    static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(text[0]) & lead_mask[length];
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    return c;
}

Result<SecretBytes> decode_hex(std::string_view text) {
    std::string_view rest = trim_unicode_white_space(text);
    // Happens before inner white space goes, so "0x 0a" decodes, while "0 x0a" fails on the x.
    if (rest.starts_with("0x") || rest.starts_with("0X")) rest.remove_prefix(2);

    SecretString digits;
    digits.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t length = utf8_sequence_length(rest.substr(i));
        if (length == 0) length = 1; // not reachable for request texts, which are UTF-8
        if (!is_unicode_white_space(first_code_point(rest.substr(i), length)))
            digits.append(rest.substr(i, length));
        i += length;
    }
    // Counts bytes and comes before the digit check, so "xyz" is reported as odd, not as invalid.
    if (digits.size() % 2 != 0) return fail(std::string(odd_hex));

    SecretBytes bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        for (std::size_t k = i; k < i + 2; ++k) {
            if (hex_value(digits[k]) >= 0) continue;
            // Quotes the whole UTF-8 character in the message, never half of one.
            std::size_t length = utf8_sequence_length(digits.view().substr(k));
            return fail(std::string(invalid_hex) +
                        std::string(digits.view().substr(k, length ? length : 1)));
        }
        bytes.push_back(
            static_cast<unsigned char>(hex_value(digits[i]) << 4 | hex_value(digits[i + 1])));
    }
    return bytes;
}

} // namespace gwpp::bitcoin_crypto
