#pragma once
// The routing table of page actions: one row per action, read in order by the dispatcher.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace gwpp {

class App;
class EditorContext;

// Serves one request for the window whose page sent it. Answers false to decline, and the
// dispatcher goes on with the next row; a handler that answers true owns the reply.
using RouteHandler = bool (*)(App& app, EditorContext& editor, const nlohmann::json& request,
                              const PageReply& reply);

struct Route {
    std::string_view action;
    RouteHandler serve;
};

// The rows of the services that exist; an action without a row is an unknown action.
std::span<const Route> bridgeRoutes();

} // namespace gwpp
