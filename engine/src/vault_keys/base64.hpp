#pragma once
// Strict standard base64 with padding: the alphabet A-Z a-z 0-9 + /, a length that is a
// multiple of four, "=" only as the last one or two characters, and zero spare bits.
// Hand-written because the library decoders accept white space and loose padding.

#include "common/result.hpp"
#include "common/secret.hpp"

#include <span>
#include <string>
#include <string_view>

namespace gwpp::base64 {

std::string encode(std::span<const unsigned char> bytes);

// Appends the encoding to `out`, a line feed after every `line_length` characters but the
// last; `line_length` is 0 (one line) or a multiple of four.
void encode_lines(std::span<const unsigned char> bytes, std::size_t line_length, std::string& out);

// The failure is the decoder's own text, e.g. "Invalid symbol 45, offset 3.".
Result<SecretBytes> decode(std::string_view text);

} // namespace gwpp::base64
