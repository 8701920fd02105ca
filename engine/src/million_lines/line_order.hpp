#pragma once
// The two line orders. Both are total: lines compare equal only when byte-for-byte equal.

#include <compare>
#include <string_view>

namespace gwpp::million_lines {

// ASCII letters folded to lower case, unsigned bytes, a proper prefix first; ties broken by the
// unfolded bytes the same way, so B < b < C.
std::strong_ordering compare_lines_ci(std::string_view a, std::string_view b);

// By the numeric key of each line (numeric_key.hpp), ties by compare_lines_ci.
std::strong_ordering compare_numeric_lines(std::string_view a, std::string_view b);

} // namespace gwpp::million_lines
