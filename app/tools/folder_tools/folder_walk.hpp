#pragma once
// Walking a scan root: every regular file below it with its stamp, never following a link.

#include "tools/folder_tools/folder_job.hpp"
#include "tools/folder_tools/folder_scan_root.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace gwpp::folder_tools {

struct WalkResult {
    // Keyed by the exact bytes of each relative path: NFC and NFD spellings are two files.
    std::unordered_map<std::string, FolderFile> files;
    // Entries neither folder nor regular file, and names that are not UTF-8.
    std::int64_t skipped = 0;
    // Folders that failed to open or to read to the end, entries whose status failed.
    std::unordered_set<std::string> unreadable;
};

// Fails only when cancelled or when the root itself cannot be read (inaccessible, root path).
// Folders are read in parallel, in the calling thread's task arena.
Result<WalkResult> walk(const FolderScanRoot& root, FolderJob& job);

} // namespace gwpp::folder_tools
