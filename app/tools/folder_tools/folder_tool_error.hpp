#pragma once
// The error of every folder tool: one kind, its path, and the sentence the user reads.

#include "base/result.hpp"

#include <string>

namespace gwpp::folder_tools {

inline constexpr const char* folder_tools_domain = "Glyphwick++ Folder Tools";
inline constexpr const char* folder_compare_domain = "Glyphwick++ Folder Compare";
inline constexpr const char* cancelled_message = "Folder scan cancelled.";
inline constexpr const char* invalid_path_message = "Choose a valid folder and regular file.";
inline constexpr const char* same_folders_message = "Choose two different folders.";

enum class FolderToolError {
    inaccessible = 1,
    changed,
    tooLarge,
    unsupportedText,
    cancelled,
    invalidPath
};

// A Failure in the folder tools' domain whose message is the kind's sentence for the path.
Failure folderError(FolderToolError kind, const std::string& path = {});
bool isFolderError(const Failure& failure, FolderToolError kind);

} // namespace gwpp::folder_tools
