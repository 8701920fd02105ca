#pragma once
// The small pictures menus and alert buttons show, by name.

#include <string>
#include <string_view>

namespace gwpp {

// The PNG of that name in the folder "icons" of the resources, else at their top; empty when
// neither exists (the row or button then has no picture).
std::string resourceIcon(const std::string& resourcesFolder, std::string_view name);

} // namespace gwpp
