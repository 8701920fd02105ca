#pragma once
// "exit": answers true, then starts the quit, so that the reply reaches the page first.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool serveExit(App& app, EditorContext& editor, const nlohmann::json& request,
               const PageReply& reply);

} // namespace gwpp
