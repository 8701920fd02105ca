#pragma once
// folderToolsScan, folderToolsCancel, folderToolsReadPair: handed to the app's folder tools,
// with the sending page's progress events.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* folder_tools_progress_event = "folder-tools-progress";

bool serveFolderTools(App& app, EditorContext& editor, const nlohmann::json& request,
                      const PageReply& reply);

} // namespace gwpp
