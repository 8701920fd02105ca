#pragma once
// The one command the launcher answers itself, before anything else is loaded.

#include <string_view>

namespace gwpp::main {

inline constexpr std::string_view info_command = "info";

} // namespace gwpp::main
