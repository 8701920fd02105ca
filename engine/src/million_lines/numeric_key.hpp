#pragma once
// The numeric sort key of a line: a strict decimal reading, placed in IEEE 754 totalOrder.

#include <cstdint>
#include <optional>
#include <string_view>

namespace gwpp::million_lines {

// Reads an optional sign and then digits with an optional point and exponent (one digit at
// least), or inf, infinity or nan in any letter case; nothing else. Rounds to nearest; values
// beyond the range become infinity or zero of their sign.
std::optional<double> parse_strict_number(std::string_view text);

// The 64 bits of value as a signed integer, all bits but the sign flipped when negative:
// -NaN < -inf < negatives < -0 < +0 < positives < +inf < +NaN.
std::int64_t total_order_key(double value);

// The key of a line: its number after trimming Unicode white space, +inf when it has none.
std::int64_t numeric_line_key(std::string_view line);

} // namespace gwpp::million_lines
