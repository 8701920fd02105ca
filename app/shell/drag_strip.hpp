#pragma once
// The page's title strip by which an editor window is dragged.

#include "platform/window.hpp"

#include <optional>

namespace gwpp {

// A left mouse-down at (x, yFromTop) in a content area of width × height drags the window.
bool dragStripHit(const std::optional<platform::DragRegion>& region, double x, double yFromTop,
                  double width, double height);

} // namespace gwpp
