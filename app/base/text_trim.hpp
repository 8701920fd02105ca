#pragma once
// Trimming white space and line breaks at both ends of UTF-8 text, Unicode's White_Space set.

#include <string_view>

namespace gwpp::base {

// The text between the first and the last character that is not white space or a line break.
// Bytes that are not UTF-8 count as content.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace gwpp::base
