#pragma once
// processUsage: the application's CPU and memory use, from the usage meter. Never an error.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool serveProcessUsage(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

} // namespace gwpp
