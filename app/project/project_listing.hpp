#pragma once
// The project as the page's tree shows it: one folder at a time, or every file of every root.

#include "base/result.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::project {

// Never listed (exact names).
inline constexpr std::array<std::string_view, 6> ignored_names = {
    ".git", "node_modules", ".venv", "venv", "__pycache__", ".DS_Store"};
// Left out of the project-search walk (compared lower-cased).
inline constexpr std::array<std::string_view, 6> build_folder_names = {
    "build", "dist", "out", "coverage", "target", "deriveddata"};

struct ProjectEntry {
    std::string name;
    std::string path;
    bool directory = false;
    // A regular file's size when listed with sizes; -1 otherwise (also for special files).
    std::int64_t size = -1;
};

bool isBuildFolderName(std::string_view name);

// The folder's entries without hidden names, ignored names and symbolic links: folders first,
// then in file-browser order. folder must be resolved already. Fails with the system's error.
Result<std::vector<ProjectEntry>> listDirectory(const std::string& folder);

// Every file below the roots, each folder read once; the last root first. Fails as a whole.
// withSizes takes each file's status relative to its folder's descriptor, which is cheaper
// than a status read by the whole path later.
Result<std::vector<ProjectEntry>> listProject(const std::vector<std::string>& roots,
                                              bool skipBuildFolders, bool withSizes = false);

// [{"name","path","directory"}] in order.
nlohmann::json entriesJson(const std::vector<ProjectEntry>& entries);

} // namespace gwpp::project
