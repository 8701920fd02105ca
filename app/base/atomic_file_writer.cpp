#include "base/atomic_file_writer.hpp"

#include "base/file_errors.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace gwpp::base {

namespace {

constexpr int max_link_hops = 40;
constexpr int temp_name_attempts = 16;
constexpr std::size_t max_name_bytes = NAME_MAX;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string randomSuffix() {
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, 16);
}

// Read from /proc: umask() itself would change the mask for every thread while it looks.
mode_t defaultMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// "." + as much of the target's name as fits + "." + random part + ".tmp": the name never
// passes the limit for one name, and a shortened name is cut between UTF-8 characters.
std::string tempName(std::string_view base, const std::string& random) {
    const std::size_t fixed = std::min(max_name_bytes, 1 + 1 + random.size() + 4);
    std::size_t keep = std::min(base.size(), max_name_bytes - fixed);
    for (int back = 0; back < 3 && keep > 0 && keep < base.size() &&
                       (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80;
         ++back)
        --keep;
    return "." + std::string(base.substr(0, keep)) + "." + random + ".tmp";
}

int renameNoReplace(const char* from, const char* to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without renameat2 flags: a hard link cannot replace either.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class TempFile {
public:
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int create(const std::string& target, const std::function<std::string()>& randomPart) {
        const std::string folder = folderOf(target);
        const std::string base = lastPathComponent(target);
        for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
            const std::string random = randomPart ? randomPart() : randomSuffix();
            std::string candidate = folder + "/" + tempName(base, random);
            // 0600 from creation: the text may be a private key.
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         0600);
            if (fd_ >= 0) {
                path_ = std::move(candidate);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void renamed() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

using WriteCall = std::function<ssize_t(int, const void*, std::size_t)>;

// Long bytes go in pieces, each handed to the disk as soon as it is written: the final fsync
// then has little left to wait for (for 50 MB, 2-5 ms in place of 20-30 ms).
constexpr std::size_t write_piece_bytes = 4u << 20;

int writeAll(const WriteCall& write, int fd, std::string_view bytes) {
    off_t written = 0;
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), write_piece_bytes);
        const ssize_t n = write ? write(fd, bytes.data(), size) : ::write(fd, bytes.data(), size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO; // no progress: a retry would loop for ever
        bytes.remove_prefix(std::size_t(n));
        if (!bytes.empty() || written > 0)
            (void)::sync_file_range(fd, written, n, SYNC_FILE_RANGE_WRITE); // a hint only
        written += n;
    }
    return 0;
}

// The file about to be replaced gives its cached pages back first, and the new bytes take
// them: a 50 MB write took 110-210 ms when its pages came from the free pool of a machine with
// a full page cache, and 23-26 ms after this. Its bytes stay on disk for anyone who reads it.
void releaseCachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); // a hint only
    ::close(fd);
}

} // namespace

std::string resolveFinalSymlinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n <= 0 || std::size_t(n) >= sizeof buffer) return current;
        std::string target(buffer, std::size_t(n));
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    return current;
}

Result<std::string> writeFileAtomically(const std::string& path, std::string_view bytes,
                                        const WriteOptions& options) {
    const std::string target = options.followSymlink ? resolveFinalSymlinks(path) : path;
    auto injected = [&](WriteStep step) {
        return options.injectFailure ? options.injectFailure(step) : 0;
    };

    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return writeFailure(EISDIR, path);
    // A link left here was not followed; renaming over it replaces the link itself.
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return Failure{"The file " + quotedFileName(path) +
                           " couldn’t be saved because it is not a regular file.",
                       app_error_domain, not_regular_code};
    if (exists && options.exclusive) return writeFailure(EEXIST, path);
    if (exists && S_ISREG(existing.st_mode) && bytes.size() >= write_piece_bytes)
        releaseCachedPages(target);

    TempFile temp;
    if (int error = injected(WriteStep::create); error != 0) return writeFailure(error, path);
    if (int error = temp.create(target, options.randomPart); error != 0)
        return writeFailure(error, path);

    if (int error = injected(WriteStep::write); error != 0) {
        // A write that stops part-way, as a full disk would.
        writeAll(options.write, temp.fd(), bytes.substr(0, bytes.size() / 2));
        return writeFailure(error, path);
    }
    if (int error = writeAll(options.write, temp.fd(), bytes); error != 0)
        return writeFailure(error, path);

    const bool keepOwner = exists && S_ISREG(existing.st_mode);
    const mode_t mode = options.mode ? *options.mode
                        : keepOwner  ? existing.st_mode & 07777
                                     : defaultMode();
    if (keepOwner && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)::fchown(temp.fd(), existing.st_uid, existing.st_gid); // best effort: root only
    if (::fchmod(temp.fd(), mode) != 0) return writeFailure(errno, path);

    if (int error = injected(WriteStep::sync); error != 0) return writeFailure(error, path);
    if (::fsync(temp.fd()) != 0) return writeFailure(errno, path);
    if (int error = temp.close(); error != 0) return writeFailure(error, path);

    if (int error = injected(WriteStep::rename); error != 0) return writeFailure(error, path);
    const int renamed = options.exclusive ? renameNoReplace(temp.path().c_str(), target.c_str())
                                          : ::rename(temp.path().c_str(), target.c_str());
    if (renamed != 0) return writeFailure(errno, path);
    temp.renamed();
    syncFolder(folderOf(target));
    return target;
}

} // namespace gwpp::base
