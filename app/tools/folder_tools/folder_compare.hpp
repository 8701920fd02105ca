#pragma once
// Comparing two folders (added, removed, changed files) and reading one changed file's two
// texts for the side-by-side view.

#include "tools/folder_tools/job_context.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

namespace gwpp::folder_tools {

inline constexpr std::int64_t inline_text_limit = 8'388'608;

// {left, right, unchanged, unreadable, skipped, changes: [{path, kind, ...}]}, changes by path.
Result<nlohmann::json> compareFolders(const std::string& left, const std::string& right,
                                      const JobContext& context);

// True when the path or a folder above it is in the set.
bool isUnderUnreadable(const std::string& path, const std::unordered_set<std::string>& unreadable);

struct FilePair {
    std::string left, right, path, leftRevision, rightRevision;
};

// {leftText, rightText}. Roots are taken as given (no link resolution), left read first.
Result<nlohmann::json> readPair(const FilePair& pair, const JobContext& context);

} // namespace gwpp::folder_tools
