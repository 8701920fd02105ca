#pragma once
// The front ends of the window's workspace services: the three actions that run at once on
// the main thread, the queued ones, and choosing a project folder.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gwpp {

class App;
class EditorContext;

// "revealFile", "saveWorkspace", "openWorkspace": at once, on the main thread.
bool serveWorkspaceFileAction(App& app, EditorContext& editor, const nlohmann::json& request,
                              const PageReply& reply);
// The queued workspace actions: on the shared workspace queue, answered on the main queue.
bool serveWorkspaceAction(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
// The paths a deleteFile reply says are gone (the request's, then the canonical one), which
// leave the recent files; none for any other reply.
std::vector<std::string> deletedPaths(const nlohmann::json& request, const nlohmann::json& reply);
// "purgeHistory": false without a non-empty "key", else true once the key is forgotten.
bool servePurgeHistory(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
inline constexpr const char* relink_panel_title = "Relink Project Folder";
inline constexpr std::size_t relink_label_limit = 160;

// "openProject": a folder panel; the chosen folder's path with its links resolved, or null.
bool serveOpenProject(App& app, EditorContext& editor, const nlohmann::json& request,
                      const PageReply& reply);

} // namespace gwpp
