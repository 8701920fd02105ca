#pragma once
// Strict Base64: the standard alphabet with padding, no line breaks or other characters.

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::base {

// The decoded bytes, or nothing when the text is not strict Base64.
std::optional<std::string> decodeBase64Strict(std::string_view text);

} // namespace gwpp::base
