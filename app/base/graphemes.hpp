#pragma once
// Text in user-perceived characters (grapheme clusters): what a reader counts.

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::base {

// Each character's UTF-8 bytes, in order.
std::vector<std::string> graphemes(std::string_view utf8);

// At most the first `count` characters.
std::string firstGraphemes(std::string_view utf8, std::size_t count);

} // namespace gwpp::base
