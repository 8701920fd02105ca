/*
 * Decides which paths may go to git or come back from it. An absolute path is checked and its
 * links resolved first; the search for a repository then climbs from that resolved path, parent by
 * parent, up to "/". Paths relative to a repository are checked piece by piece before they are
 * joined to its root. A refused path gives an empty optional or false.
 */
#include "project/git/git_paths.hpp"

#include "base/path_util.hpp"

#include <cctype>
#include <sys/stat.h>

namespace gwpp::git {

namespace {

constexpr std::size_t path_limit = 1023;

bool isDotGit(std::string_view piece) {
    if (piece.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(piece[i])) != ".git"[i]) return false;
    return true;
}

std::string parentOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

} // namespace

std::optional<std::string> resolvedFolder(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > path_limit ||
        path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return base::resolveLinks(path);
}

std::optional<std::string> repositoryRoot(std::string_view path) {
    auto folder = resolvedFolder(path);
    if (!folder) return std::nullopt;
    std::string current = *folder;
    while (true) {
        // At "/" the prefix is dropped, so the marker is "/.git" and not "//.git".
        const std::string marker = (current == "/" ? "" : current) + "/.git";
        struct stat status {};
        // lstat does not follow a link, so a ".git" link counts even when its target does not
        // exist.
        if (::lstat(marker.c_str(), &status) == 0) return current;
        if (current == "/") return std::nullopt;
        current = parentOf(current);
    }
}

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.size() > path_limit || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto piece =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        // A trailing slash fails here too: "a/" gives the pieces "a" and "".
        if (piece.empty() || piece == "." || piece == ".." || isDotGit(piece)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<std::string> joinPath(std::string_view root, std::string_view relative) {
    if (!isSafeRelativePath(relative)) return std::nullopt;
    return (root == "/" ? std::string() : std::string(root)) + "/" + std::string(relative);
}

} // namespace gwpp::git
