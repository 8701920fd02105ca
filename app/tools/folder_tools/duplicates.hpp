#pragma once
// The duplicate finder: groups of regular files below one folder with identical contents,
// narrowed by size, then SHA-256, then a byte-by-byte confirmation.

#include "tools/folder_tools/job_context.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::folder_tools {

// {root, files, unreadable, skipped, groups: [{size, paths}]}; groups by size descending,
// then first path; paths ascending. The same for any number of workers.
Result<nlohmann::json> findDuplicates(const std::string& rootPath, const JobContext& context);

} // namespace gwpp::folder_tools
