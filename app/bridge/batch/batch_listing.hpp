#pragma once
// The candidate files of a folder the user chose for a batch tool: regular text files of at
// most 16 MiB, never through a link, never in hidden or tool folders.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace gwpp::batch {

inline constexpr std::size_t max_batch_file_bytes = 16'777'216;
inline constexpr std::size_t max_listed_files = 2000;
inline constexpr const char* folder_not_found_message = "The selected folder could not be found.";
inline constexpr const char* skipped_folder_names[] = {".git",   "node_modules", ".svn",  ".hg",
                                                       ".Trash", "__pycache__",  ".venv", "venv"};

// Trimmed, lower-cased, one leading "." removed; empty ones dropped.
std::set<std::string> normalizedExtensions(const nlohmann::json& extensions);

// {"folder", "files": [{"path","relative","name","size","locked"}], "truncated"}.
Result<nlohmann::json> listBatchFolder(const std::string& folder, bool recursive,
                                       const std::set<std::string>& extensions);

// The chosen folder with links resolved, and "/" after it: what every batch path must begin with.
std::string folderPrefix(const std::string& folder);

} // namespace gwpp::batch
