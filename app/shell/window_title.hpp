#pragma once
// The title of an editor window: its place in the list and the active document's name.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace gwpp {

inline constexpr const char* window_title_prefix = "Glyphwick++ Window ";
inline constexpr const char* window_title_separator = " \u2014 ";

// `position` counts from 1.
std::string windowTitle(std::size_t position, const nlohmann::json& session);

} // namespace gwpp
