#pragma once
// Dropping repeated lines: the first occurrence of each exact line stays, in place.

#include <string_view>
#include <vector>

namespace gwpp::million_lines {

std::vector<std::string_view> drop_repeated_lines(std::vector<std::string_view> lines);

} // namespace gwpp::million_lines
