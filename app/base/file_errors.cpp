/*
 * Turns an errno and a path into one sentence for the user, with the errno kept as the failure's
 * code. Both failure builders group error numbers by what a reader can act on and fall back to a
 * plain sentence for the rest. The name in each sentence is the last component of the path, passed
 * through pathForPage so that odd bytes still show as text.
 */
#include "base/file_errors.hpp"

#include "base/page_path.hpp"

#include <cerrno>

namespace gwpp::base {

namespace {

constexpr const char* posix_domain = "POSIX";

} // namespace

std::string quotedFileName(const std::string& path) {
    // The component is cut from the raw bytes first and converted afterwards, so only the shown
    // name goes through the page form.
    return "“" + pathForPage(lastPathComponent(path)) + "”";
}

std::string lastPathComponent(const std::string& path) {
    std::string_view view = path;
    // Trailing slashes go first, or "/a/b/" would give an empty name instead of "b". The last
    // character stays, so "/" and "///" both end as "/".
    while (view.size() > 1 && view.back() == '/')
        view.remove_suffix(1);
    const auto slash = view.rfind('/');
    // A lone "/" must return here: cutting after its slash would leave nothing.
    if (slash == std::string_view::npos || view.size() == 1) return std::string(view);
    return std::string(view.substr(slash + 1));
}

Failure readFailure(int error, const std::string& path) {
    std::string message;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        message = "The file " + quotedFileName(path) +
                  " couldn’t be opened because there is no such file.";
        break;
    case EACCES:
    case EPERM:
        message = "The file " + quotedFileName(path) +
                  " couldn’t be opened because you don’t have permission to view it.";
        break;
    case EFBIG:
    case ENOMEM:
    case EOVERFLOW:
        message =
            "The file " + quotedFileName(path) + " couldn’t be opened because it is too large.";
        break;
    default:
        message = "The file " + quotedFileName(path) + " couldn’t be opened.";
    }
    return Failure{std::move(message), posix_domain, error};
}

Failure writeFailure(int error, const std::string& path) {
    std::string message;
    switch (error) {
    case EACCES:
    case EPERM:
        message = "You don’t have permission to save the file " + quotedFileName(path) + ".";
        break;
    case ENOSPC:
    case EDQUOT:
        message = "The file " + quotedFileName(path) +
                  " couldn’t be saved because there isn’t enough space.";
        break;
    case EROFS:
        message = "The file " + quotedFileName(path) +
                  " couldn’t be saved because the volume is read only.";
        break;
    case ENOENT:
    case ENOTDIR:
        message = "The file " + quotedFileName(path) +
                  " couldn’t be saved because the folder doesn’t exist.";
        break;
    case EEXIST:
        message =
            "The file " + quotedFileName(path) + " couldn’t be saved because it already exists.";
        break;
    case EISDIR:
        message = "The file " + quotedFileName(path) + " couldn’t be saved because it is a folder.";
        break;
    default:
        message = "The file " + quotedFileName(path) + " couldn’t be saved.";
    }
    return Failure{std::move(message), posix_domain, error};
}

} // namespace gwpp::base
