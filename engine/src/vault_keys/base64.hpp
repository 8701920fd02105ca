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

// The failure is the decoder's own text, e.g. "Invalid symbol 45, offset 3.".
Result<SecretBytes> decode(std::string_view text);

} // namespace gwpp::base64
