/*
 * Keeps one job's cancel flag and its progress under two separate locks, so cancelling doesn't
 * wait for a busy progress sink. Phase changes and counter updates each end in a post, which is
 * throttled by time and hands the sink a snapshot.
 */
#include "tools/folder_tools/folder_job.hpp"

#include "tools/folder_tools/folder_tool_error.hpp"

namespace gwpp::folder_tools {

FolderJob::FolderJob(ProgressSink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {}

void FolderJob::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool FolderJob::cancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

std::optional<Failure> FolderJob::check() const {
    if (cancelled()) return folderError(FolderToolError::cancelled);
    return std::nullopt;
}

void FolderJob::beginPhase(const char* phase, std::int64_t bytesTotal) {
    {
        // The inner block releases this lock before the post, which tries to take it again.
        std::lock_guard guard(progressLock_);
        phase_ = phase;
        bytesDone_ = 0;
        bytesTotal_ = bytesTotal;
    }
    post();
}

void FolderJob::addFiles(std::int64_t count) {
    files_ += count;
    post();
}

void FolderJob::addBytes(std::int64_t count) {
    bytesDone_ += count;
    post();
}

// Workers that find the sink busy skip their post: the next one after the interval sends it.
void FolderJob::post() {
    if (!sink_) return;
    // Held through the sink call, so a sink must not call the same job's progress methods.
    std::unique_lock guard(progressLock_, std::try_to_lock);
    if (!guard.owns_lock()) return;
    const auto now = clock_();
    if (lastPost_ && now - *lastPost_ < progress_interval) return;
    lastPost_ = now;
    sink_(FolderProgress{phase_, files_.load(), bytesDone_.load(), bytesTotal_.load()});
}

} // namespace gwpp::folder_tools
