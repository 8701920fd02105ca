/*
 * Judges and resolves absolute paths. validatePath only standardises, while resolveInsideRoots
 * first resolves links and then tests the result against the roots, so a link inside a project
 * that leads out of it is refused. resolveLinks walks a stack of pending components and grows a
 * resolved prefix; openFolderNoFollow walks the same kind of components but with descriptors, and
 * gives up at a link.
 */
#include "base/path_util.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::base {

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int max_links_followed = 40;

// The parts are views into path, so its storage must outlive them. Empty parts are dropped:
// "/a//b/" gives "a" and "b".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string joined(std::string_view folder, std::string_view name) {
    const bool slash = folder.empty() || folder.back() != '/';
    std::string path;
    path.reserve(folder.size() + name.size() + 1);
    path.append(folder).append(slash ? "/" : "").append(name);
    return path;
}

} // namespace

bool isAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

std::string resolveLinks(std::string_view absolutePath) {
    // pending holds the components still to walk, last first, so a link's target can be
    // pushed in front of what follows it.
    const std::string start = standardizePath(absolutePath);
    const auto parts = components(start);
    std::vector<std::string> pending(parts.rbegin(), parts.rend());
    std::string resolved = "/";
    // Counted over the whole walk, not per component, so links that lead to each other end too.
    int followed = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            resolved = standardizePath(joined(resolved, ".."));
            continue;
        }
        const std::string next = joined(resolved, part);
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            followed >= max_links_followed) {
            // A missing part (and all after it) is kept as named; so is a link loop, which no
            // open can follow either.
            resolved = next;
            continue;
        }
        ++followed;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
        // An empty target must stop here too, since link.front() below needs a character.
        if (length <= 0) {
            resolved = next;
            continue;
        }
        const std::string_view link(target, std::size_t(length));
        const auto linkParts = components(link);
        // Pushed in reverse so the target's first part is popped next. For /a/l/x with l pointing
        // to ../b, the walk goes on with "..", "b", "x" from /a and ends at /b/x.
        for (auto it = linkParts.rbegin(); it != linkParts.rend(); ++it)
            pending.emplace_back(*it);
        if (link.front() == '/') resolved.assign(1, '/');
    }
    return standardizePath(resolved);
}

bool isInsideRoot(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    if (path == root) return true;
    // The slash test keeps /a/bc out of /a/b. It also means a root must not end in a slash, apart
    // from "/" handled above.
    return path.size() > root.size() && path.substr(0, root.size()) == root &&
           path[root.size()] == '/';
}

int openFolderNoFollow(std::string_view path) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    // O_NOFOLLOW guards only the last component of an open, hence one openat per component. A path
    // with no components yields "/" itself.
    int fd = ::open("/", flags);
    for (auto part : components(path)) {
        if (fd < 0) break;
        const std::string name(part);
        // ".." would climb without a link; a standardised path never holds one.
        const int next = name == ".." ? -1 : ::openat(fd, name.c_str(), flags);
        ::close(fd);
        fd = next;
    }
    return fd;
}

Result<std::string> validatePath(const std::string* path) {
    if (path == nullptr || !isAbsolutePath(*path)) return fail(std::string(invalid_path_message));
    return standardizePath(*path);
}

Result<std::string> resolveInsideRoots(const std::string* path,
                                       const std::vector<std::string>& roots) {
    if (roots.empty()) return fail(std::string(no_project_message));
    if (path == nullptr || !isAbsolutePath(*path)) return fail(std::string(invalid_path_message));
    // Returned in place of the given path, so the caller receives the very path that was tested.
    std::string target = resolveLinks(*path);
    for (const auto& root : roots)
        if (isInsideRoot(target, root)) return target;
    return fail(std::string(outside_project_message));
}

} // namespace gwpp::base
