#pragma once
// Paths the user or the page names: lexical standardising, link resolution that also resolves
// a path whose tail does not exist yet, the inside-a-root test and the two path rules every
// project action applies.

#include "base/result.hpp"
#include "base/standard_path.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::base {

inline constexpr std::string_view invalid_path_message = "Invalid file path.";
inline constexpr std::string_view no_project_message = "Open a project folder first.";
inline constexpr std::string_view outside_project_message =
    "This path is outside the project folder.";

// Absolute, with no NUL byte.
bool isAbsolutePath(std::string_view path);

// Every symbolic link resolved, also links in front of (or at the end of) a part that does
// not exist yet, whose names are then kept as given; standardised. Needs an absolute path.
std::string resolveLinks(std::string_view absolutePath);

// The path is the root itself or lies below it (component-wise, exact comparison).
bool isInsideRoot(std::string_view path, std::string_view root);

// Walks the path from "/" one component at a time, never following a symbolic link. An open
// folder descriptor (the caller closes it), or -1.
int openFolderNoFollow(std::string_view path);

// Rule A: any absolute path, standardised, links kept. Absent (null) is invalid too.
Result<std::string> validatePath(const std::string* path);

// Rule B: a path inside one of the roots (each already resolved), standardised and resolved.
Result<std::string> resolveInsideRoots(const std::string* path,
                                       const std::vector<std::string>& roots);

} // namespace gwpp::base
