#pragma once
// The page's terminals, project commands and debug adapters: the runner's five actions and the
// project's task and debug settings.

#include "bridge/routes.hpp"

namespace gwpp {

bool serveCodingAction(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

// Hands a request straight to the window's process runner, without a project folder.
void submitToWindowRunner(EditorContext& editor, nlohmann::json request, const PageReply& reply);

} // namespace gwpp
