#pragma once
// Text lengths as the page counts them: UTF-16 code units of UTF-8 text.

#include <cstddef>
#include <string_view>

namespace gwpp::base {

// Bytes that are not UTF-8 count as they would after a lenient decode: one unit per lead byte.
std::size_t utf16Length(std::string_view text);

} // namespace gwpp::base
