/*
 * Guards the chosen path between the moment the user picks it and the moment the finished PDF is
 * put there. destinationStamp records what is at the path, and commit takes a second stamp and
 * moves the file in only if the two agree. Both the first stamp and a changed destination are
 * reported to the caller, who keeps the rendered file if nothing was moved.
 */
#include "tools/pdf_export/destination_stamp.hpp"

#include "base/file_errors.hpp"
#include "bridge/documents/revision_token.hpp"
#include "tools/pdf_export/export_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::pdf_export {

namespace {

// Syncs the folder, since a rename is an entry in the folder and not part of the file. A folder
// that cannot be opened is passed over, as the rename is already done.
void syncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Result<std::optional<Stamp>> destinationStamp(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // An absent file is a valid answer, an empty optional; other errors are failures.
        if (errno == ENOENT) return std::optional<Stamp>();
        return Failure{std::strerror(errno), "POSIX", errno};
    }
    if (!S_ISREG(status.st_mode)) return failure(ExportError::destinationChanged);
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    return std::optional<Stamp>(Stamp{documents::revisionToken(status), status.st_dev,
                                      status.st_ino, static_cast<mode_t>(status.st_mode & 07777)});
}

Result<Done> commit(const std::string& destination, const std::optional<Stamp>& chosen,
                    const std::string& rendered) {
    auto now = destinationStamp(destination);
    if (!now) return now.failure();
    if (!chosen && !*now) {
        // Never over a file that appeared since the check.
        if (::renameat2(AT_FDCWD, rendered.c_str(), AT_FDCWD, destination.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) return failure(ExportError::destinationChanged);
            return base::writeFailure(errno, destination);
        }
    } else if (chosen && *now && chosen->revision == (*now)->revision) {
        // rename replaces the old file in one step, but only within one file system, so rendered
        // must lie on the same one as the destination.
        if (::rename(rendered.c_str(), destination.c_str()) != 0)
            return base::writeFailure(errno, destination);
    } else {
        return failure(ExportError::destinationChanged);
    }
    syncFolderOf(destination);
    return Done{};
}

mode_t newFileMode() {
    // Read, not set: umask(2) would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    std::string line;
    // The usual mask, kept if no Umask line is found. The value is octal: "Umask: 0027" gives 0666
    // & ~0027 = 0640.
    mode_t mask = 022;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0666 & ~mask;
}

} // namespace gwpp::pdf_export
