#include "shell/drag_strip.hpp"

#include <cmath>

namespace gwpp {

static constexpr double right_margin = 8;
static constexpr double strip_top = 5;     // below the window's top edge
static constexpr double strip_bottom = 43; // likewise

bool dragStripHit(const std::optional<platform::DragRegion>& region, double x, double yFromTop,
                  double width, double height) {
    if (!region) return false;
    // The strip is defined with y measured from the bottom; convert once here.
    const double y = height - yFromTop;
    return std::fabs(region->width - width) < 1 && region->left < x && x < width - right_margin &&
           height - strip_bottom < y && y < height - strip_top;
}

} // namespace gwpp
