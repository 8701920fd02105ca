#pragma once
// Walking a scan root: every regular file below it with its stamp, never following a link.

#include "tools/folder_tools/folder_job.hpp"
#include "tools/folder_tools/folder_scan_root.hpp"

#include <cstdint>
#include <oneapi/tbb/concurrent_vector.h>
#include <string>
#include <unordered_set>

namespace gwpp::folder_tools {

struct WalkResult {
    WalkResult() = default;
    // Moves keep the folders where the files point; copies could not.
    WalkResult(WalkResult&&) = default;
    WalkResult& operator=(WalkResult&&) = default;
    WalkResult(const WalkResult&) = delete;
    WalkResult& operator=(const WalkResult&) = delete;

    // In no particular order; a path is the exact bytes of a name below its folder, so NFC
    // and NFD spellings are two files. Grown in place by the walk's workers: no record is
    // ever moved or copied, and nothing is merged at the end.
    tbb::concurrent_vector<FolderFile> files;
    // The folders' paths that the files point to (their strings never move).
    tbb::concurrent_vector<std::string> folders;
    // Entries neither folder nor regular file, and names that are not UTF-8.
    std::int64_t skipped = 0;
    // Folders that failed to open or to read to the end, entries whose status failed.
    std::unordered_set<std::string> unreadable;
};

// Fails only when cancelled or when the root itself cannot be read (inaccessible, root path).
// Folders are read in parallel, in the calling thread's task arena.
Result<WalkResult> walk(const FolderScanRoot& root, FolderJob& job);

} // namespace gwpp::folder_tools
