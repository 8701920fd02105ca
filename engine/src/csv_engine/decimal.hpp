#pragma once
// The one strict decimal grammar: optional sign, digits with an optional point (at least one
// digit), optional exponent; or the words inf, infinity and nan (any case), never finite.

#include <optional>
#include <string_view>

namespace gwpp::csv_engine {

// The value when text is exactly such a number and finite; nothing otherwise.
std::optional<double> parse_finite_decimal(std::string_view text);

} // namespace gwpp::csv_engine
