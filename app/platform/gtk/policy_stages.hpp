#pragma once
// WebKitGTK asks for a policy at two stages and tells the frame only at the second: a
// navigation action carries no frame, a response says whether it is the main frame's.

#include "platform/web_view.hpp"

#include <optional>
#include <string>

namespace gwpp::gtk {

enum class PolicyStage { navigation, newWindow, response };

// The request the navigation policy decides, or none when the load goes on now and is
// decided at its response.
std::optional<platform::NavigationRequest>
navigationRequestAt(PolicyStage stage, const std::optional<std::string>& url,
                    bool mainFrameMainResource);

} // namespace gwpp::gtk
