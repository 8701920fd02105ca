/*
 * Lists a tree by treating each folder as one parallel work item, starting from the root's empty
 * path and feeding in every subfolder it meets. Workers share only atomics and concurrent vectors,
 * so they need no lock. A folder or entry that cannot be read is noted and the walk goes on; a
 * cancel or a failure at the root stops the whole group, and the partial result is dropped.
 */
#include "tools/folder_tools/folder_walk.hpp"

#include "bridge/documents/text_codecs.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_group.h>
#include <vector>

namespace gwpp::folder_tools {
namespace {

struct StreamCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};
using Stream = std::unique_ptr<DIR, StreamCloser>;

} // namespace

Result<WalkResult> walk(const FolderScanRoot& root, FolderJob& job) {
    const base::DirectoryCalls& calls = root.calls();
    // Folders are read in parallel; the records go straight into the result.
    WalkResult result;
    std::atomic<std::int64_t> skipped{0};
    tbb::concurrent_vector<std::string> unreadable;
    std::atomic<bool> cancelled{false}, rootFailed{false};
    tbb::task_group_context group;
    // The flag records why the walk ended, since cancelling the group only stops further items and
    // looks the same for both reasons.
    const auto stop = [&](std::atomic<bool>& flag) {
        flag = true;
        group.cancel_group_execution();
    };
    const std::vector<std::string> top{std::string()};
    tbb::parallel_for_each(
        top.begin(), top.end(),
        [&](const std::string& given, tbb::feeder<std::string>& feeder) {
            if (job.cancelled()) return stop(cancelled);
            base::FileHandle descriptor = root.openFolder(given);
            Stream stream(descriptor.fd() >= 0 ? calls.openStream(descriptor.fd()) : nullptr);
            if (!stream) {
                if (given.empty()) return stop(rootFailed);
                unreadable.push_back(given);
                return;
            }
            descriptor.release(); // the stream owns it now
            // The files point at this stored copy, not at the work item's string, which does not
            // outlive the walk. Growing a concurrent_vector leaves its elements in place, so the
            // address stays good.
            const std::string& folder = *result.folders.push_back(given);
            const std::string prefix = folder.empty() ? std::string() : folder + '/';
            const int streamFd = ::dirfd(stream.get());
            std::int64_t recorded = 0, others = 0;
            while (true) {
                if (job.cancelled()) return stop(cancelled);
                // A null entry means either the end of the folder or a failure, and only errno
                // tells them apart, so it must be cleared before every read.
                errno = 0;
                const dirent* entry = calls.readEntry(stream.get());
                if (!entry) {
                    if (errno != 0) {
                        if (folder.empty()) return stop(rootFailed);
                        // Files recorded before the failure stay in the result, so a folder can be
                        // listed here and still have files.
                        unreadable.push_back(folder);
                    }
                    break;
                }
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (!documents::codecs::isValidUtf8(name)) {
                    ++others;
                    continue;
                }
                struct stat status {};
                // The status is that of the entry itself: a link to a folder is neither S_ISDIR
                // nor S_ISREG and ends up among the others, so the walk cannot loop through links.
                if (calls.statAt(streamFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    unreadable.push_back(prefix + std::string(name));
                } else if (S_ISDIR(status.st_mode)) {
                    feeder.add(prefix + std::string(name));
                } else if (S_ISREG(status.st_mode) && status.st_size >= 0) {
                    result.files.push_back(
                        {&folder, std::string(name), base::FolderFileStamp::of(status)});
                    ++recorded;
                } else {
                    ++others;
                }
            }
            skipped += others;
            job.addFiles(recorded);
        },
        group);
    // Cancellation is tested before the root's failure, so it wins when both happened.
    if (cancelled || job.cancelled()) return folderError(FolderToolError::cancelled);
    if (rootFailed) return folderError(FolderToolError::inaccessible, root.path());
    result.skipped = skipped;
    for (std::string& path : unreadable)
        result.unreadable.insert(std::move(path));
    return result;
}

} // namespace gwpp::folder_tools
