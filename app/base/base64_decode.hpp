#pragma once
// Base64 of the standard alphabet: strict (padding, no line breaks or other characters), and
// lenient (every other character skipped).

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::base {

// The decoded bytes, or nothing when the text is not strict Base64.
std::optional<std::string> decodeBase64Strict(std::string_view text);

// Skips every character outside the alphabet and stops at padding; nothing when the result
// would pass `maxBytes`, which is known before anything is allocated.
std::optional<std::string> decodeBase64Lenient(std::string_view text, std::size_t maxBytes);

} // namespace gwpp::base
