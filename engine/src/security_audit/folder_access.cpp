/*
 * Opens, lists and reads files below a root folder through descriptors, so that what is checked is
 * also what gets read. A handle from open_root is the starting point; open_beneath and read_file
 * both go through open_below, which reaches a relative path without following a link. Each handle
 * owns one descriptor and closes it once, and moving hands it over. Failures come back as empty
 * optionals or an empty list, never as exceptions of this code's own.
 */
#include "security_audit/folder_access.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace gwpp::security_audit {

namespace {

// A signal may break off the open with EINTR, which says nothing about the file, so the call is
// repeated. Other errors are returned as a negative descriptor with errno set.
int open_no_follow(int parent, const std::string& name, int flags) {
    int fd;
    do {
        fd = openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A relative path below `root`, opened without following any link: one call where the
// kernel resolves beneath a folder, else one name at a time.
int open_below(int root, std::string_view relative, int flags) {
    std::string path = relative.empty() ? std::string(".") : std::string(relative);
    // Zeroed as a whole because openat2 refuses a non-zero mode when no file is created.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW covers just the last name of a path; these flags refuse links in the names before
    // it too, and paths that leave the root through ".." or a leading slash.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    // ENOSYS means the kernel lacks the call, and EPERM is what a sandbox filter may answer for
    // it. Any other error, such as ELOOP for a link, is the final answer and is not tried again by
    // the slower way.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);

    // The walk closes each folder as it moves on, so it starts from a duplicate and the caller's
    // root stays open. For an empty path the duplicate is the result.
    int current = dup(root);
    std::size_t start = 0;
    while (current >= 0 && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string name(relative.substr(start, end - start));
        bool last = end == relative.size();
        start = end + 1;
        if (name.empty()) continue;
        // Only the last name gets the caller's flags; those before it must be folders. For "a//b"
        // this opens "a" as a folder, skips the empty name, then opens "b". A failed open leaves
        // -1 in current, which ends the loop.
        int next = open_no_follow(current, name, last ? flags : O_RDONLY | O_DIRECTORY);
        close(current);
        current = next;
    }
    return current;
}

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISREG(mode)) return EntryKind::regular;
    return EntryKind::other;
}

// Uses the type the listing already gives and asks for metadata only when the file system reports
// DT_UNKNOWN, which saves a call per entry.
EntryKind kind_of(int folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_LNK:
        return EntryKind::link;
    case DT_DIR:
        return EntryKind::directory;
    case DT_REG:
        return EntryKind::regular;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    struct stat own;
    if (fstatat(folder, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) == 0)
        return kind_of_mode(own.st_mode);
    // Metadata that cannot be read: not taken for a link; what it is follows the link, if any.
    struct stat followed;
    if (fstatat(folder, entry.d_name, &followed, 0) == 0) return kind_of_mode(followed.st_mode);
    return EntryKind::other;
}

} // namespace

std::optional<FolderHandle> FolderHandle::open_root(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    return FolderHandle(fd);
}

// The old descriptor is closed before the new one is taken over, and the source is set to -1 so
// its destructor leaves the descriptor alone. Without the self test, a handle moved onto itself
// would close its own folder.
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) close(fd_);
}

std::optional<FolderHandle> FolderHandle::open_beneath(std::string_view relative) const {
    int fd = open_below(fd_, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    return FolderHandle(fd);
}

std::vector<FolderEntry> FolderHandle::entries() const {
    std::vector<FolderEntry> out;
    // closedir closes the descriptor it was given, so the listing works on a duplicate and fd_
    // stays usable. If fdopendir fails, the duplicate still belongs to this code and is closed
    // here.
    int listing = dup(fd_);
    if (listing < 0) return out;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return out;
    }
    // The duplicate shares its read position with fd_; without the rewind a second listing would
    // start where the first ended and find nothing.
    rewinddir(folder);
    while (const dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        // Entering these two would send a recursive walk round in circles or up out of the folder.
        if (name == "." || name == "..") continue;
        out.push_back({std::string(name), kind_of(dirfd(folder), *entry)});
    }
    closedir(folder);
    return out;
}

std::optional<std::uint64_t> FolderHandle::file_size(const std::string& name) const {
    struct stat info;
    if (fstatat(fd_, name.c_str(), &info, 0) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> FolderHandle::read_file(std::string_view relative,
                                                   std::uint64_t limit) const {
    // Non-blocking: a FIFO put in place of the file must not hang the audit.
    int fd = open_below(fd_, relative, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info;
    // Asked of the open descriptor, so type and size belong to the very file read below. A file of
    // exactly `limit` bytes is accepted.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > limit) {
        close(fd);
        return std::nullopt;
    }
    // The size seen at open is all that is read: a file that grows meanwhile is never read
    // past the limit, and one that shrinks ends early.
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        ssize_t n = read(fd, content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    close(fd);
    // Cuts the zero bytes left at the end when the file turned out shorter than its first size.
    content.resize(filled);
    return content;
}

// An empty parent adds no slash: "" and "a" give "a", since "/a" would be an absolute path and no
// longer lie below the root.
std::string join_relative(const std::string& parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string out = parent;
    out += '/';
    out += name;
    return out;
}

} // namespace gwpp::security_audit
