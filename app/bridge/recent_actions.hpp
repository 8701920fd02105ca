#pragma once
// The recent files and folders for the page.

#include "bridge/page_reply.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool serveRecentItems(App& app, EditorContext& editor, const nlohmann::json& request,
                      const PageReply& reply);
bool serveRecordRecent(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

} // namespace gwpp
