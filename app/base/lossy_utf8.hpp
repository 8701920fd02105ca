#pragma once
// Bytes read as UTF-8 text for showing: a byte that does not start a valid sequence becomes
// U+FFFD, and the rest reads on from the next byte.

#include <string>
#include <string_view>

namespace gwpp::base {

std::string replacingInvalidUtf8(std::string_view bytes);

} // namespace gwpp::base
