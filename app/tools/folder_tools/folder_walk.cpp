#include "tools/folder_tools/folder_walk.hpp"

#include "bridge/documents/text_codecs.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_group.h>
#include <vector>

namespace gwpp::folder_tools {
namespace {

struct StreamCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};
using Stream = std::unique_ptr<DIR, StreamCloser>;

std::vector<std::string> piecesOf(const std::string& relative) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        if (slash > start) pieces.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

} // namespace

Result<WalkResult> walk(const FolderScanRoot& root, FolderJob& job) {
    const base::DirectoryCalls& calls = root.calls();
    // Folders are read in parallel, each worker collecting its own part; the parts are
    // merged at the end.
    struct Part {
        std::vector<FolderFile> files;
        std::int64_t skipped = 0;
        std::vector<std::string> unreadable;
    };
    tbb::enumerable_thread_specific<Part> parts;
    std::atomic<bool> cancelled{false}, rootFailed{false};
    tbb::task_group_context group;
    const auto stop = [&](std::atomic<bool>& flag) {
        flag = true;
        group.cancel_group_execution();
    };
    const std::vector<std::string> top{std::string()};
    tbb::parallel_for_each(
        top.begin(), top.end(),
        [&](const std::string& folder, tbb::feeder<std::string>& feeder) {
            Part& part = parts.local();
            if (job.cancelled()) return stop(cancelled);
            base::FileHandle descriptor = root.openDirectory(piecesOf(folder));
            Stream stream(descriptor.fd() >= 0 ? calls.openStream(descriptor.fd()) : nullptr);
            if (!stream) {
                if (folder.empty()) return stop(rootFailed);
                part.unreadable.push_back(folder);
                return;
            }
            descriptor.release(); // the stream owns it now
            const std::string prefix = folder.empty() ? std::string() : folder + '/';
            const int streamFd = ::dirfd(stream.get());
            std::int64_t recorded = 0;
            while (true) {
                if (job.cancelled()) return stop(cancelled);
                errno = 0;
                const dirent* entry = calls.readEntry(stream.get());
                if (!entry) {
                    if (errno != 0) {
                        if (folder.empty()) return stop(rootFailed);
                        part.unreadable.push_back(folder);
                    }
                    break;
                }
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (!documents::codecs::isValidUtf8(name)) {
                    ++part.skipped;
                    continue;
                }
                std::string child = prefix + std::string(name);
                struct stat status {};
                if (calls.statAt(streamFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    part.unreadable.push_back(std::move(child));
                } else if (S_ISDIR(status.st_mode)) {
                    feeder.add(std::move(child));
                } else if (S_ISREG(status.st_mode) && status.st_size >= 0) {
                    part.files.push_back({std::move(child), base::FolderFileStamp::of(status)});
                    ++recorded;
                } else {
                    ++part.skipped;
                }
            }
            job.addFiles(recorded);
        },
        group);
    if (cancelled || job.cancelled()) return folderError(FolderToolError::cancelled);
    if (rootFailed) return folderError(FolderToolError::inaccessible, root.path());

    WalkResult result;
    std::size_t count = 0;
    for (const Part& part : parts)
        count += part.files.size();
    result.files.reserve(count);
    for (Part& part : parts) {
        for (FolderFile& file : part.files) {
            std::string key = file.path;
            result.files.insert_or_assign(std::move(key), std::move(file));
        }
        std::vector<FolderFile>().swap(part.files);
        result.skipped += part.skipped;
        for (std::string& path : part.unreadable)
            result.unreadable.insert(std::move(path));
    }
    return result;
}

} // namespace gwpp::folder_tools
