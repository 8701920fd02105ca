#pragma once
// Portable workspace entries: a root index and a path below that root, turned into a file on
// this machine, or nothing.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::project {

// An absolute folder path, links resolved and standardised; nothing when it is not a folder.
std::optional<std::string> resolvePortableRoot(const nlohmann::json& value);

// The regular file the entry names below its root, links resolved; nothing when the entry is
// malformed, its root is absent, or the file lies outside the root.
std::optional<std::string>
resolvePortableEntries(const nlohmann::json& entry,
                       const std::vector<std::optional<std::string>>& roots);

} // namespace gwpp::project
