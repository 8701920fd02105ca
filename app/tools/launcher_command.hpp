#pragma once
// The "Install Command-Line Launcher…" command: a folder panel, the install, and an alert
// with the outcome. A cancelled panel shows nothing.

#include "platform/alerts.hpp"
#include "platform/panels.hpp"

#include <string>

namespace gwpp::launcher {

void runInstallCommand(platform::Panels& panels, platform::Alerts& alerts,
                       const std::string& resourcesFolder, const std::string& home);

} // namespace gwpp::launcher
