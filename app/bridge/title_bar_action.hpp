#pragma once
// titlebarDragRegion: the page declares the strip of its own title bar by which the window is
// dragged.

#include "bridge/page_reply.hpp"
#include "platform/window.hpp"

#include <nlohmann/json.hpp>
#include <optional>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* invalid_title_bar_message = "Invalid title bar dimensions.";

// "left" finite and at least 0, "viewportWidth" finite and above 0; anything else is none.
std::optional<platform::DragRegion> dragRegionFromRequest(const nlohmann::json& request);

bool serveTitlebarDragRegion(App& app, EditorContext& editor, const nlohmann::json& request,
                             const PageReply& reply);

} // namespace gwpp
