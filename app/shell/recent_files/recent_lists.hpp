#pragma once
// The two most-recent-first lists of paths in the user's preferences: files the pages opened
// or saved, and folders they opened as projects.

#include "base/result.hpp"
#include "platform/user_defaults.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp {

inline constexpr const char* recent_files_key = "recentFiles";
inline constexpr const char* recent_folders_key = "recentFolders";
inline constexpr std::size_t recent_list_limit = 40;
inline constexpr const char* invalid_file_name_message = "The file name is invalid.";
inline constexpr int invalid_file_name_code = 258;

// What one recording did, for the desktop's own list.
struct RecentChange {
    std::string path;
    bool folder = false;
    std::optional<std::string> previousPath;
};

// {"path": absolute, "kind": "file" | "folder", "previousPath"?}: puts the path first, drops
// its older copy and the previous path, keeps 40. A bad request changes nothing.
Result<RecentChange> noteRecentPath(platform::UserDefaults& defaults,
                                    const nlohmann::json& request);

// The stored list; a missing key, or a list with anything but strings, is empty.
std::vector<std::string> recentList(const platform::UserDefaults& defaults, const char* key);

// Removes the paths (compared standardised) from the files; true when something went.
bool rewriteRecentPaths(platform::UserDefaults& defaults, const std::vector<std::string>& paths);

} // namespace gwpp
