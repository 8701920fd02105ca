#include "base/beneath_open.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>

namespace gwpp::base {

int folderFlags() {
    return O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

int fileFlags() {
    return O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
}

// Errors after which the component walk may still succeed: no openat2 (ENOSYS, or EPERM from
// a seccomp filter), a newer struct (E2BIG), a path past PATH_MAX, or a rename race the
// kernel would not resolve (EAGAIN).
static bool worthFallingBack(int error) {
    return error == ENOSYS || error == EPERM || error == E2BIG || error == ENAMETOOLONG ||
           error == EAGAIN;
}

FileHandle openFolderByComponents(const DirectoryCalls& calls, int folder,
                                  const std::vector<std::string>& components) {
    if (components.empty()) return FileHandle(calls.openAt(folder, ".", folderFlags()));
    FileHandle current;
    for (const auto& component : components) {
        const int base = current.fd() >= 0 ? current.fd() : folder;
        FileHandle next(calls.openAt(base, component.c_str(), folderFlags()));
        if (next.fd() < 0) return next;
        current = std::move(next);
    }
    return current;
}

FileHandle openFolderBeneath(const DirectoryCalls& calls, int folder,
                             const std::vector<std::string>& components) {
    if (components.empty()) return FileHandle(calls.openAt(folder, ".", folderFlags()));
    std::string path;
    for (const auto& component : components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = calls.openAt2(folder, path.c_str(), how);
    if (fd >= 0) return FileHandle(int(fd));
    if (!worthFallingBack(errno)) return FileHandle();
    return openFolderByComponents(calls, folder, components);
}

} // namespace gwpp::base
