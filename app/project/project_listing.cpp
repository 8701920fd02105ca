#include "project/project_listing.hpp"

#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "project/file_name_order.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

bool isIgnored(std::string_view name) {
    return std::find(ignored_names.begin(), ignored_names.end(), name) != ignored_names.end();
}

std::string childPath(const std::string& folder, const char* name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// Reads the folder through one descriptor; entries' kinds come from the listing itself, or
// from a status read relative to it that never follows a link.
Result<std::vector<ProjectEntry>> readFolder(const std::string& folder,
                                             const FileNameOrder& order) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return base::readFailure(errno, folder);
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        const int error = errno;
        ::close(fd);
        return base::readFailure(error, folder);
    }
    std::vector<ProjectEntry> rows;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' || isIgnored(name)) continue;
        unsigned char kind = entry->d_type;
        if (kind == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                error = errno;
                break;
            }
            kind = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        if (kind == DT_LNK) continue;
        rows.push_back({name, childPath(folder, name), kind == DT_DIR});
    }
    ::closedir(listing);
    if (error != 0) return base::readFailure(error, folder);
    std::stable_sort(rows.begin(), rows.end(), [&](const ProjectEntry& a, const ProjectEntry& b) {
        if (a.directory != b.directory) return a.directory;
        return order.before(a.name, b.name);
    });
    return rows;
}

} // namespace

bool isBuildFolderName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(build_folder_names.begin(), build_folder_names.end(), lower) !=
           build_folder_names.end();
}

Result<std::vector<ProjectEntry>> listDirectory(const std::string& folder) {
    const FileNameOrder order;
    return readFolder(folder, order);
}

Result<std::vector<ProjectEntry>> listProject(const std::vector<std::string>& roots,
                                              bool skipBuildFolders) {
    if (roots.empty()) return fail(std::string(base::no_project_message));
    const FileNameOrder order;
    std::vector<std::string> pending(roots);
    std::set<std::string> visited;
    std::vector<ProjectEntry> files;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (!visited.insert(folder).second) continue;
        auto rows = readFolder(folder, order);
        if (!rows) return rows.failure();
        for (auto& row : *rows) {
            if (!row.directory)
                files.push_back(std::move(row));
            else if (!skipBuildFolders || !isBuildFolderName(row.name))
                pending.push_back(std::move(row.path));
        }
    }
    return files;
}

nlohmann::json entriesJson(const std::vector<ProjectEntry>& entries) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& entry : entries)
        rows.push_back({{"name", base::pathForPage(entry.name)},
                        {"path", base::pathForPage(entry.path)},
                        {"directory", entry.directory}});
    return rows;
}

} // namespace gwpp::project
