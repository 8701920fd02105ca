#include "security_audit/folder_access.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::security_audit {

namespace {

constexpr std::size_t read_chunk = 64 * 1024;

int open_no_follow(int parent, const std::string& name, int flags) {
    int fd;
    do {
        fd = openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISREG(mode)) return EntryKind::regular;
    return EntryKind::other;
}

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
    int current = dup(fd_);
    if (current < 0) return std::nullopt;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string name(relative.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        int next = open_no_follow(current, name, O_RDONLY | O_DIRECTORY);
        close(current);
        if (next < 0) return std::nullopt;
        current = next;
    }
    return FolderHandle(current);
}

std::vector<FolderEntry> FolderHandle::entries() const {
    std::vector<FolderEntry> out;
    int listing = dup(fd_);
    if (listing < 0) return out;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return out;
    }
    rewinddir(folder);
    while (const dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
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
    std::size_t slash = relative.rfind('/');
    std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    std::optional<FolderHandle> parent;
    if (slash != std::string_view::npos) {
        parent = open_beneath(relative.substr(0, slash));
        if (!parent) return std::nullopt;
    }
    int folder = parent ? parent->fd_ : fd_;
    // Non-blocking: a FIFO put in place of the file must not hang the audit.
    int fd = open_no_follow(folder, name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > limit) {
        close(fd);
        return std::nullopt;
    }
    std::string content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            // The file may have grown since its metadata was read; never past the limit.
            if (content.size() >= limit) {
                char probe;
                ssize_t more = read(fd, &probe, 1);
                close(fd);
                if (more != 0) return std::nullopt;
                return content;
            }
            std::uint64_t grown = content.size() + read_chunk;
            content.resize(static_cast<std::size_t>(grown < limit ? grown : limit));
        }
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
    content.resize(filled);
    return content;
}

std::string join_relative(const std::string& parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string out = parent;
    out += '/';
    out += name;
    return out;
}

} // namespace gwpp::security_audit
