#pragma once
// Ids of editor windows: upper-case UUID texts.

#include <string>

namespace gwpp {

std::string newWindowId();

} // namespace gwpp
