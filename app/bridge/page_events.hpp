#pragma once
// Events the native side fires in pages.

#include <string>
#include <string_view>

namespace gwpp {

// "window.dispatchEvent(new Event('<name>'))"
std::string pageEventScript(std::string_view name);

} // namespace gwpp
