/*
 * Passes each directory operation straight to the system and returns the raw result, leaving errno
 * for the caller; one shared constant object serves the ordinary case.
 */
#include "base/directory_calls.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace gwpp::base {

int DirectoryCalls::openAt(int folder, const char* name, int flags) const {
    return ::openat(folder, name, flags);
}

// glibc has no wrapper for openat2.
long DirectoryCalls::openAt2(int folder, const char* path, const open_how& how) const {
    return ::syscall(SYS_openat2, folder, path, &how, sizeof how);
}

int DirectoryCalls::statAt(int folder, const char* name, struct stat* status, int flags) const {
    return ::fstatat(folder, name, status, flags);
}

int DirectoryCalls::statOpen(int fd, struct stat* status) const {
    return ::fstat(fd, status);
}

// On success the stream owns the descriptor, and closedir closes it; on failure the caller still
// owns it.
DIR* DirectoryCalls::openStream(int fd) const {
    return ::fdopendir(fd);
}

// Null means the end or an error; only an errno cleared beforehand tells them apart.
dirent* DirectoryCalls::readEntry(DIR* stream) const {
    return ::readdir(stream);
}

const DirectoryCalls& systemDirectoryCalls() {
    static const DirectoryCalls calls;
    return calls;
}

} // namespace gwpp::base
