#pragma once
// Lexical standardizing of absolute paths, without touching the disk.

#include <string>
#include <string_view>

namespace gwpp::base {

// Removes "." and ".." components and repeated slashes; ".." above "/" stays at "/".
std::string standardizePath(std::string_view path);

} // namespace gwpp::base
