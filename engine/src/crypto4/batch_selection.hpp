#pragma once
// Which requested paths a folder batch takes: regular files, not named through a final
// symbolic link, whose canonical path lies inside the canonical folder.

#include <optional>
#include <string>
#include <vector>

namespace gwpp::crypto4 {

// The canonical absolute form of a path, or none.
std::optional<std::string> canonical_path(const std::string& path);

// Whether `path` lies below `folder`, compared component by component.
bool inside_folder(const std::string& path, const std::string& folder);

// Advances `at` past the next selected path and returns its canonical form; none at the end.
std::optional<std::string> next_batch_file(std::vector<std::string>::const_iterator& at,
                                           std::vector<std::string>::const_iterator end,
                                           const std::string& folder);

} // namespace gwpp::crypto4
