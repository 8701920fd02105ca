#pragma once
// Runs work(i, reader) for every index in the job's arena, one content reader per worker.
// The first cancelled item stops the rest; the caller then ends with cancelled.

#include "tools/folder_tools/content_reader.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"
#include "tools/folder_tools/job_context.hpp"

#include <atomic>
#include <cstddef>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

namespace gwpp::folder_tools {

// work returns false when the job was cancelled.
template <typename Work>
bool parallelEach(const JobContext& context, std::size_t count, Work&& work) {
    tbb::enumerable_thread_specific<ContentReader> readers;
    std::atomic<bool> cancelled{false};
    tbb::task_group_context group;
    context.arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                ContentReader& reader = readers.local();
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    if (cancelled.load(std::memory_order_relaxed)) return;
                    if (!work(i, reader)) {
                        cancelled = true;
                        group.cancel_group_execution();
                        return;
                    }
                }
            },
            tbb::simple_partitioner(), group);
    });
    return !cancelled;
}

} // namespace gwpp::folder_tools
