#pragma once
// User-perceived characters (grapheme clusters) of UTF-8 text, as names are cut by them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace gwpp::base {

// The byte offset just past each character, in order.
std::vector<std::size_t> characterEnds(std::string_view utf8);

// The first count characters (all of them when there are fewer).
std::string_view firstCharacters(std::string_view utf8, std::size_t count);

} // namespace gwpp::base
