#pragma once
// What a folder job runs with: its cancel token, the system calls, the arena its parallel
// parts run in, and a seam where tests change the tree between stages.

#include "base/directory_calls.hpp"
#include "tools/folder_tools/folder_job.hpp"

#include <functional>
#include <oneapi/tbb/task_arena.h>

namespace gwpp::folder_tools {

struct JobContext {
    FolderJob& job;
    tbb::task_arena& arena;
    const base::DirectoryCalls& calls = base::systemDirectoryCalls();
    // Called with "walked" and "hashed"; tests only.
    std::function<void(const char* stage)> stage = {};

    void reached(const char* name) const {
        if (stage) stage(name);
    }
};

} // namespace gwpp::folder_tools
