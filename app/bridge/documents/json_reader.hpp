#pragma once
// JSON text read into a value at copy speed: session texts carry megabytes of strings, and the
// general parser looks at each byte of them on its own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace gwpp::documents {

// The value the general parser reads from `text`, or none where it fails (any syntax error,
// text that is not UTF-8, a lone surrogate escape, anything after the value but spaces).
std::optional<nlohmann::json> parseJsonText(std::string_view text);

} // namespace gwpp::documents
