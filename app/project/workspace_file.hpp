#pragma once
// The workspace actions that run on the main thread: showing a file in the file manager, and
// saving and opening workspace files through the panels.

#include "platform/file_manager.hpp"
#include "platform/panels.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace gwpp::project {

inline constexpr const char* missing_from_disk_message = "This file is missing from disk.";
inline constexpr const char* invalid_workspace_message = "Invalid workspace.";
inline constexpr const char* default_workspace_name = "Glyphwick.glyphwick-workspace.json";

// Whether the name is one of "revealFile", "saveWorkspace", "openWorkspace".
bool isWorkspaceFileAction(std::string_view action);

// Main thread. A cancelled panel replies null; throws AppError.
nlohmann::json workspaceFile(std::string_view action, const nlohmann::json& request,
                             platform::Panels& panels, platform::FileManager& files);

} // namespace gwpp::project
