#pragma once
// Writing the replacements the page previewed: every file checked first, each file's old text
// kept in Local History, then all files written or, on a failure, all put back.

#include "base/atomic_file_writer.hpp"
#include "project/local_history.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gwpp::project {

inline constexpr const char* invalid_replacements_message = "Invalid project replacements.";
inline constexpr const char* invalid_replacement_message = "Invalid project replacement.";
inline constexpr const char* outside_search_suffix =
    " is outside the folder search. Run the preview again.";
inline constexpr const char* changed_since_preview_suffix =
    " changed since the preview. Run the preview again.";
inline constexpr const char* changed_during_message = "A file changed during replacement.";
inline constexpr const char* restore_from_history_prefix =
    "Replacement failed. Restore these files from Local History: ";

// "projectReplace": the number of files written. Throws AppError. `writeOptions` lets tests
// make a write fail.
int projectReplace(const std::vector<std::string>& roots, const nlohmann::json& request,
                   LocalHistory& history, const base::WriteOptions& writeOptions = {});

} // namespace gwpp::project
