#include "tools/folder_tools/folder_walk.hpp"

#include "bridge/documents/text_codecs.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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
    WalkResult result;
    std::vector<std::string> stack{std::string()};
    const auto rootFailure = [&] {
        return folderError(FolderToolError::inaccessible, root.path());
    };
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        if (auto cancelled = job.check()) return *cancelled;
        base::FileHandle descriptor = root.openDirectory(piecesOf(folder));
        Stream stream(descriptor.fd() >= 0 ? calls.openStream(descriptor.fd()) : nullptr);
        if (!stream) {
            if (folder.empty()) return rootFailure();
            result.unreadable.insert(folder);
            continue;
        }
        descriptor.release(); // the stream owns it now
        const std::string prefix = folder.empty() ? std::string() : folder + '/';
        const int streamFd = ::dirfd(stream.get());
        std::int64_t recorded = 0;
        while (true) {
            if (auto cancelled = job.check()) return *cancelled;
            errno = 0;
            const dirent* entry = calls.readEntry(stream.get());
            if (!entry) {
                if (errno != 0) {
                    if (folder.empty()) return rootFailure();
                    result.unreadable.insert(folder);
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!documents::codecs::isValidUtf8(name)) {
                ++result.skipped;
                continue;
            }
            std::string child = prefix + std::string(name);
            struct stat status {};
            if (calls.statAt(streamFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                result.unreadable.insert(std::move(child));
            } else if (S_ISDIR(status.st_mode)) {
                stack.push_back(std::move(child));
            } else if (S_ISREG(status.st_mode) && status.st_size >= 0) {
                FolderFile file{child, base::FolderFileStamp::of(status)};
                result.files.insert_or_assign(std::move(child), std::move(file));
                ++recorded;
            } else {
                ++result.skipped;
            }
        }
        job.addFiles(recorded);
    }
    return result;
}

} // namespace gwpp::folder_tools
