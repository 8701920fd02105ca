/*
 * Reads folders into sorted ProjectEntry rows, either one folder at a time or as a walk over every
 * root. readFolder does the disk work for both: listDirectory calls it once, while listProject
 * goes through walkBelow, which calls it for a folder and then calls itself in parallel for the
 * subfolders. Each call returns its own WalkPart, and the parent joins these in a fixed order, so
 * the result does not depend on which task ends first. Walk is shared by all tasks, and its
 * visited set changes only between two roots.
 */
#include "project/project_listing.hpp"

#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "project/file_name_order.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

// Exact, case-sensitive match, applied to files and folders alike.
bool isIgnored(std::string_view name) {
    return std::find(ignored_names.begin(), ignored_names.end(), name) != ignored_names.end();
}

// The root folder already ends in a slash: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
std::string childPath(const std::string& folder, const char* name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// Reads the folder through one descriptor; entries' kinds come from the listing itself, or
// from a status read relative to it that never follows a link.
Result<std::vector<ProjectEntry>> readFolder(const std::string& folder, const FileNameOrder& order,
                                             bool withSizes) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return base::readFailure(errno, folder);
    // On success the stream owns fd, so closedir closes both; fd stays usable for fstatat until
    // then. On failure fd is still ours to close.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return base::readFailure(error, folder);
    }
    std::vector<ProjectEntry> rows;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        // The dot test also drops "." and "..", without which the walk would never end.
        if (name[0] == '.' || isIgnored(name)) continue;
        unsigned char kind = entry->d_type;
        struct stat status {};
        bool stated = false;
        // Some file systems do not report a kind, so it has to be read from the status.
        if (kind == DT_UNKNOWN) {
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                error = errno;
                break;
            }
            stated = true;
            // Whatever is neither link nor folder counts as a file here, a FIFO too; the S_ISREG
            // test below keeps its size at -1.
            kind = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        if (kind == DT_LNK) continue;
        std::int64_t size = -1;
        // A status already read above is used again. If reading it fails here, the row is still
        // listed, with size -1.
        if (withSizes && kind != DT_DIR &&
            (stated || ::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) &&
            S_ISREG(status.st_mode))
            size = std::int64_t(status.st_size);
        rows.push_back({name, childPath(folder, name), kind == DT_DIR, size});
    }
    ::closedir(listing);
    // An error partway discards the rows gathered so far, so a caller never takes a partial
    // listing for a whole one.
    if (error != 0) return base::readFailure(error, folder);
    std::stable_sort(rows.begin(), rows.end(), [&](const ProjectEntry& a, const ProjectEntry& b) {
        if (a.directory != b.directory) return a.directory;
        return order.before(a.name, b.name);
    });
    return rows;
}

// State shared by the tasks of one walk. Each thread has its own FileNameOrder, and visited is
// only read while tasks run, so no lock is needed.
struct Walk {
    bool skipBuildFolders;
    bool withSizes;
    std::set<std::string> visited; // the folders of the roots walked before
    tbb::enumerable_thread_specific<FileNameOrder> orders;
};

// What one subtree yields: its files in walk order, and every folder read, which listProject adds
// to visited.
struct WalkPart {
    std::vector<ProjectEntry> files;
    std::vector<std::string> folders;
};

// The folder's files, then the files below each of its subfolders, the last subfolder first.
Result<WalkPart> walkBelow(const std::string& folder, Walk& walk) {
    auto rows = readFolder(folder, walk.orders.local(), walk.withSizes);
    if (!rows) return rows.failure();
    WalkPart part;
    part.folders.push_back(folder);
    std::vector<std::string> subfolders;
    for (auto& row : *rows) {
        if (!row.directory)
            part.files.push_back(std::move(row));
        else if ((!walk.skipBuildFolders || !isBuildFolderName(row.name)) &&
                 !walk.visited.contains(row.path))
            subfolders.push_back(std::move(row.path));
    }
    // One slot per subfolder, sized up front: each task fills only its own, and the slots never
    // move.
    std::vector<std::optional<Result<WalkPart>>> below(subfolders.size());
    tbb::parallel_for(std::size_t(0), subfolders.size(),
                      [&](std::size_t i) { below[i].emplace(walkBelow(subfolders[i], walk)); });
    // With subfolders a and b, the files of b come before those of a. parallel_for has finished
    // every task by now, so each slot is filled.
    for (auto sub = below.rbegin(); sub != below.rend(); ++sub) {
        if (!**sub) return (*sub)->failure();
        auto& inner = ***sub;
        part.files.insert(part.files.end(), std::make_move_iterator(inner.files.begin()),
                          std::make_move_iterator(inner.files.end()));
        part.folders.insert(part.folders.end(), std::make_move_iterator(inner.folders.begin()),
                            std::make_move_iterator(inner.folders.end()));
    }
    return part;
}

} // namespace

// Lowers ASCII letters only, by adding 32: "DerivedData" becomes "deriveddata" and matches.
bool isBuildFolderName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(build_folder_names.begin(), build_folder_names.end(), lower) !=
           build_folder_names.end();
}

Result<std::vector<ProjectEntry>> listDirectory(const std::string& folder) {
    const FileNameOrder order;
    return readFolder(folder, order, false);
}

Result<std::vector<ProjectEntry>> listProject(const std::vector<std::string>& roots,
                                              bool skipBuildFolders, bool withSizes) {
    if (roots.empty()) return fail(std::string(base::no_project_message));
    // Roots one after another, the last first; below each root, folders are read in
    // parallel and their parts joined back in walk order.
    Walk walk{skipBuildFolders, withSizes, {}, {}};
    std::vector<ProjectEntry> files;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        // Handles a root nested in one already walked. With roots "/a/b", "/a", the walk of "/a"
        // comes first and covers "/a/b", which is skipped here; in the other order walkBelow
        // leaves "/a/b" out of "/a".
        if (walk.visited.contains(*root)) continue;
        auto part = walkBelow(*root, walk);
        if (!part) return part.failure();
        for (auto& file : part->files)
            files.push_back(std::move(file));
        // Added only after the root's tasks have ended, since they read this set without a lock.
        walk.visited.insert(std::make_move_iterator(part->folders.begin()),
                            std::make_move_iterator(part->folders.end()));
    }
    return files;
}

nlohmann::json entriesJson(const std::vector<ProjectEntry>& entries) {
    // Made an array explicitly, so an empty folder gives [] and not null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& entry : entries)
        rows.push_back({{"name", base::pathForPage(entry.name)},
                        {"path", base::pathForPage(entry.path)},
                        {"directory", entry.directory}});
    return rows;
}

} // namespace gwpp::project
