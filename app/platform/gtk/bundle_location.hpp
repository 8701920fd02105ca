#pragma once
// Where the bundle's Resources folder is: beside bin/, found from the running program.

#include <string>

namespace gwpp::gtk {

std::string bundleResourcesFolder();

} // namespace gwpp::gtk
