#pragma once
// JSON text read into a value at copy speed: page messages and session texts carry megabytes of
// strings, and the general parser looks at each byte of them on its own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace gwpp::documents {

// The value of `text`, or none where it is not one JSON value (a syntax error, text that is not
// UTF-8, a lone surrogate escape, anything after the value but spaces; also an integer beyond 64
// bits and nesting deeper than 1024, which no page or session file writes). Non-negative
// integers are unsigned, as the general parser makes them.
std::optional<nlohmann::json> parseJsonText(std::string_view text);

} // namespace gwpp::documents
