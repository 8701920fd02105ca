#pragma once
// pythonFormat: the request's "text" (empty when missing) formatted by black, or black's own
// complaint. It runs on a queue of its own: black can take long, and the workspace queue must
// stay free for saves.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool servePythonFormat(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

} // namespace gwpp
