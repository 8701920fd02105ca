#pragma once
// The one honest answer of a command whose handler has not been built yet.

#include <string_view>

namespace gwpp {

inline constexpr std::string_view command_not_available = "This command is not available yet.";

} // namespace gwpp
