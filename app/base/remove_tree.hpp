#pragma once
// Removes a folder with everything in it, never following a symbolic link inside.

#include <string>

namespace gwpp::base {

// Best effort: what cannot be removed stays; nothing is reported.
void removeTree(const std::string& path);

} // namespace gwpp::base
