/*
 * Creates folders that only their owner can enter and replaces files whole. The bytes go to a new
 * file beside the target, are flushed to disk, and only then take the target's name by rename. A
 * failure on the way leaves an earlier file as it was.
 */
#include "platform/private_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::platform {

bool makePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // Missing parents come first: "/a/b/c" asks for "/a/b", which asks for "/a", whose slash at
    // index 0 ends the recursion.
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makePrivateFolder(folder.substr(0, slash)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

static std::string tempPathBeside(const std::string& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return path + ".tmp-" + std::to_string(random());
}

// Returns an empty string on success, otherwise the system's error text.
std::string writePrivateFile(const std::string& path, std::string_view bytes) {
    const std::string temp = tempPathBeside(path);
    // O_EXCL refuses a name that is already taken, so no existing file or link is written through.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    auto failWith = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        return std::string(std::strerror(error));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (fsync(fd) != 0) return failWith(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return std::strerror(error);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
}

} // namespace gwpp::platform
