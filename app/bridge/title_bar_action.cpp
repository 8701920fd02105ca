/*
 * Reads the drag strip from a page request, checks its numbers and sets it on the window. A
 * refused request leaves the window's present region as it is.
 */
#include "bridge/title_bar_action.hpp"

#include "shell/editor_context.hpp"

#include <cmath>

namespace gwpp {

// Gives none for a missing key, a non-number or a value that is not finite, so the caller has only
// ranges left to check.
static std::optional<double> finiteNumber(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<platform::DragRegion> dragRegionFromRequest(const nlohmann::json& request) {
    const auto left = finiteNumber(request, "left");
    const auto width = finiteNumber(request, "viewportWidth");
    // -0 compares equal to 0 and passes.
    if (!left || !width || *left < 0 || *width <= 0) return std::nullopt;
    return platform::DragRegion{*left, *width};
}

bool serveTitlebarDragRegion(App&, EditorContext& editor, const nlohmann::json& request,
                             const PageReply& reply) {
    const auto region = dragRegionFromRequest(request);
    if (!region) {
        reply.error(invalid_title_bar_message);
        return true;
    }
    editor.window->setDragRegion(region);
    reply.value(true);
    return true;
}

} // namespace gwpp
