#pragma once
// gitStatus and gitDiff: served for the window's git state on the shared git queue.

#include "bridge/routes.hpp"

namespace gwpp {

bool serveGitAction(App& app, EditorContext& editor, const nlohmann::json& request,
                    const PageReply& reply);

} // namespace gwpp
