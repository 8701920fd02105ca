/*
 * Opens a recorded file again and compares its stamp with the revision taken by the walk, then
 * compares once more after the body has read it. Both ways of opening, by path or by name in a
 * folder already open, end in openBelow. Calls go in the order open, body, confirmUnchanged, which
 * withOpened keeps for its callers.
 */
#include "tools/folder_tools/scanned_file.hpp"

#include "base/beneath_open.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace gwpp::folder_tools {

namespace {

// The stamp comes from the open descriptor, not from the name, so it describes the very file the
// body will read. A missing file or one that is no longer regular is inaccessible; a regular file
// with another revision is changed.
Result<OpenedScan> openBelow(const FolderScanRoot& root, OpenedScan opened, const std::string& path,
                             const std::string& revision) {
    const base::DirectoryCalls& calls = root.calls();
    opened.file =
        base::FileHandle(calls.openAt(opened.parent, opened.name.c_str(), base::fileFlags()));
    struct stat status {};
    if (opened.file.fd() < 0 || calls.statOpen(opened.file.fd(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size < 0)
        return folderError(FolderToolError::inaccessible, path);
    opened.stamp = base::FolderFileStamp::of(status);
    if (opened.stamp.revision() != revision) return folderError(FolderToolError::changed, path);
    return opened;
}

} // namespace

Result<OpenedScan> openScanned(const FolderScanRoot& root, const std::string& path,
                               const std::string& revision) {
    auto components = pathComponents(path);
    if (!components) return components.failure();
    OpenedScan opened;
    opened.name = std::move(components->back());
    components->pop_back();
    opened.heldParent = root.openDirectory(*components);
    // Kept as a plain number beside the handle, so that the later steps need not know whether the
    // folder's descriptor is owned here or borrowed.
    opened.parent = opened.heldParent.fd();
    if (opened.parent < 0) return folderError(FolderToolError::inaccessible, path);
    return openBelow(root, std::move(opened), path, revision);
}

Result<OpenedScan> openScannedIn(const FolderScanRoot& root, int parent, const std::string& name,
                                 const std::string& path, const std::string& revision) {
    OpenedScan opened;
    opened.parent = parent;
    opened.name = name;
    if (opened.parent < 0) return folderError(FolderToolError::inaccessible, path);
    return openBelow(root, std::move(opened), path, revision);
}

std::optional<Failure> confirmUnchanged(const FolderScanRoot& root, const OpenedScan& opened,
                                        const std::string& path) {
    const base::DirectoryCalls& calls = root.calls();
    struct stat open {
    }, named{};
    // The descriptor shows edits made to the open file; the name shows a replacement, which would
    // leave the open file's own stamp as it was. Links are not followed, so a link put in the
    // file's place fails even when it leads to the same file.
    const bool same =
        calls.statOpen(opened.file.fd(), &open) == 0 &&
        calls.statAt(opened.parent, opened.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) && base::FolderFileStamp::of(open) == opened.stamp &&
        base::FolderFileStamp::of(named) == opened.stamp;
    if (!same) return folderError(FolderToolError::changed, path);
    return std::nullopt;
}

// The body does nothing, so what remains is the stamp check at opening and the one after it.
std::optional<Failure> checkScannedFile(const FolderScanRoot& root, const std::string& path,
                                        const std::string& revision) {
    auto checked =
        withScanned<Done>(root, path, revision, [](int, std::int64_t) { return Done{}; });
    if (!checked) return checked.failure();
    return std::nullopt;
}

// A read may return fewer bytes than asked: for 65,536 bytes that arrive as 40,000 and 25,536, the
// loop runs twice. An interrupted read is tried again at the same place.
std::optional<Failure> readChunk(int fd, std::size_t count, const std::string& path, char* into) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failure{std::strerror(errno), "POSIX", errno};
        }
        if (got == 0) return folderError(FolderToolError::changed, path);
        done += std::size_t(got);
    }
    return std::nullopt;
}

} // namespace gwpp::folder_tools
