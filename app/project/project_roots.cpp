/*
 * Replaces a window's root folders from a request and later tells whether the first one can still
 * be opened. setProject passes every candidate through rootPath before it touches the
 * ProjectRoots, then records a real path for each root. firstOpenRoot relies on that record and
 * not on resolving the root anew, so a folder since replaced by a link is not accepted.
 */
#include "project/project_roots.hpp"

#include "base/app_error.hpp"
#include "base/file_errors.hpp"
#include "base/path_util.hpp"
#include "project/request_args.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

// One candidate: its resolved path, or nothing when an earlier candidate already named it.
std::optional<std::string> rootPath(const std::string& candidate, std::set<std::string>& seen) {
    auto valid = base::validatePath(&candidate);
    if (!valid) throw makeError(valid.error());
    std::string path = base::resolveLinks(*valid);
    // Compared after links are resolved, so two spellings of one folder count as duplicates. A
    // repeat returns before the status read.
    if (!seen.insert(path).second) return std::nullopt;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        auto failure = base::readFailure(errno, path);
        throw AppError(failure.message, failure.domain, failure.code);
    }
    // The path exists but is not a folder, so there is no system error to report.
    if (!S_ISDIR(status.st_mode))
        throw makeError(folder_unavailable_prefix + base::lastPathComponent(path));
    return path;
}

} // namespace

nlohmann::json setProject(ProjectRoots& project, const nlohmann::json& request) {
    auto candidates = pathListArg(request, "paths");
    // An empty "path" counts as absent; otherwise it becomes the first root, the one the reply
    // names.
    if (const auto first = pathArg(request, "path"); first && !first->empty())
        candidates.insert(candidates.begin(), *first);
    if (candidates.empty()) throw makeError(std::string(base::no_project_message));

    // Filled apart from project, so a candidate that throws leaves the open project as it was.
    std::set<std::string> seen;
    std::vector<std::string> roots;
    for (const auto& candidate : candidates)
        if (auto root = rootPath(candidate, seen)) roots.push_back(std::move(*root));

    project.roots = roots;
    // Emptied first, or paths recorded for the former roots would remain.
    project.realPaths.clear();
    for (const auto& root : roots) {
        char real[PATH_MAX];
        // A failure here is not an error: the root stays in the project but has no entry, and
        // firstOpenRoot then returns nothing for it.
        if (::realpath(root.c_str(), real) != nullptr) project.realPaths[root] = real;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& root : roots)
        rows.push_back(
            {{"name", pagePath(base::lastPathComponent(root))}, {"path", pagePath(root)}});
    // There is at least one root: candidates is not empty, and the first candidate cannot be a
    // duplicate.
    return {{"path", pagePath(roots.front())},
            {"name", pagePath(base::lastPathComponent(roots.front()))},
            {"roots", std::move(rows)}};
}

std::optional<std::string> firstOpenRoot(const ProjectRoots& project) {
    if (project.roots.empty()) return std::nullopt;
    const auto real = project.realPaths.find(project.roots.front());
    if (real == project.realPaths.end()) return std::nullopt;
    // Opened only as a test and closed at once; the caller gets the path. Later roots are not
    // tried when the first fails.
    const int fd = base::openFolderNoFollow(real->second);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return project.roots.front();
}

} // namespace gwpp::project
