#pragma once
// The window's open project: its root folders, set all at once and checked again later.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::project {

inline constexpr const char* folder_unavailable_prefix = "Project folder unavailable: ";

struct ProjectRoots {
    // Each standardised with its links resolved, in the order they were set.
    std::vector<std::string> roots;
    // Each root's real path when it was set; a root without one is never reopened.
    std::map<std::string, std::string> realPaths;
};

// "projectSet": "path" in front of "paths"; later duplicates are dropped. Any refused
// candidate throws and leaves the roots as they were. Replies {"path","name","roots"}.
nlohmann::json setProject(ProjectRoots& project, const nlohmann::json& request);

// The first root while its recorded real path still opens without following a link.
std::optional<std::string> firstOpenRoot(const ProjectRoots& project);

} // namespace gwpp::project
