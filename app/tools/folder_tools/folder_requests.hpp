#pragma once
// The checks of a folder-tool request, in their fixed order, before any job exists.

#include "base/result.hpp"
#include "tools/folder_tools/folder_compare.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::folder_tools {

inline constexpr const char* invalid_job_message = "Invalid folder scan identifier.";
inline constexpr const char* already_running_message = "This folder operation is already running.";
inline constexpr const char* choose_pair_message =
    "Choose a changed file pair from the folder results.";
inline constexpr const char* choose_folder_message = "Choose a folder to scan.";
inline constexpr const char* choose_two_message = "Choose two folders to compare.";

inline constexpr std::string_view folder_tool_actions[] = {"folderToolsScan", "folderToolsCancel",
                                                           "folderToolsReadPair"};

struct FolderRequest {
    enum class Kind { cancel, duplicates, compare, readPair };
    Kind kind;
    std::string job; // the UUID in lower case: "ABC..." and "abc..." are one job
    std::vector<std::string> roots;
    FilePair pair;
};

bool isFolderToolAction(std::string_view action);

// A request of one of the three actions; `running` tells whether a job is registered
// under a (lower-case) UUID.
Result<FolderRequest> checkFolderRequest(std::string_view action, const nlohmann::json& request,
                                         const std::function<bool(const std::string&)>& running);

} // namespace gwpp::folder_tools
