#pragma once
// Parallel sorts of borrowed lines on the worker pool, by the two line orders.

#include <string_view>
#include <vector>

namespace gwpp::million_lines {

// By compare_lines_ci; descending is its exact reverse.
void sort_lines_ci(std::vector<std::string_view>& lines, bool descending = false);

// By compare_numeric_lines.
void sort_lines_numeric(std::vector<std::string_view>& lines);

} // namespace gwpp::million_lines
