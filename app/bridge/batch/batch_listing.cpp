/*
 * Walks a folder through descriptors and answers its candidate files as JSON for the page.
 * listBatchFolder resolves the root once and keeps a stack of open folders: one is popped, its
 * sorted names are checked in turn, subfolders are pushed and files appended, until the stack is
 * empty or the limit is hit. A folder on the stack holds an open descriptor that listBatchFolder
 * must close. folderPrefix also serves batchRead and batchWrite, so listing and access agree on
 * what lies inside.
 */
#include "bridge/batch/batch_listing.hpp"

#include "base/file_name_order.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "base/text_trim.hpp"
#include "bridge/documents/locked_text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace gwpp::batch {

namespace {

// The root locale keeps the result independent of the user's language. Under Turkish rules "INI"
// would get dotless letters and no longer match "ini".
std::string lowerCased(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// "a.tar.gz" gives "gz"; "noext" and "name." give an empty string, which matches only when all
// extensions are allowed, as normalizedExtensions drops empty ones.
std::string pathExtension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// The comparison is exact, case included: "node_modules" is skipped and "Node_Modules" is walked.
bool isSkippedFolder(const std::string& name) {
    for (const char* skipped : skipped_folder_names)
        if (name == skipped) return true;
    return false;
}

// A plain pair without a destructor, so copying it off the stack does not close the descriptor.
struct Folder {
    int fd;
    std::string path;
};

// The duplicate shares its read position with fd, so a second call on the same descriptor would go
// on where the first stopped. A folder that cannot be read yields no names, not an error.
std::vector<std::string> entryNames(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd); // closedir closes the descriptor it was given
    if (copy < 0) return names;
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!name.starts_with(".")) names.push_back(name); // hidden entries are never listed
    }
    // This order decides both the order of the answer and which files still fit under the limit.
    base::sortByFileName(names);
    return names;
}

// Type and links are checked again on the opened file, since the entry may have changed after the
// caller's fstatat. A file that is empty or cannot be read counts as not locked.
bool headIsLockedAt(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[documents::locked_head_bytes];
    struct stat status;
    ssize_t n = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n > 0 && documents::headIsLocked({head, static_cast<std::size_t>(n)});
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

} // namespace

std::set<std::string> normalizedExtensions(const nlohmann::json& extensions) {
    std::set<std::string> set;
    if (!extensions.is_array()) return set;
    // Checked in a pass of its own, so one item that is not a string voids the whole list. The
    // empty set then means all extensions to listBatchFolder.
    for (const auto& item : extensions)
        if (!item.is_string()) return {};
    for (const auto& item : extensions) {
        std::string extension =
            lowerCased(base::trimWhitespaceAndNewlines(item.get_ref<const std::string&>()));
        // " .TXT" has become ".txt" by now and is stored as "txt", the form pathExtension returns.
        if (extension.starts_with(".")) extension.erase(0, 1);
        if (!extension.empty()) set.insert(std::move(extension));
    }
    return set;
}

std::string folderPrefix(const std::string& folder) {
    const std::string root = base::isAbsolutePath(folder) ? base::resolveLinks(folder) : folder;
    // "/" is kept as it is, because "//" would match no resolved path.
    return root.ends_with('/') ? root : root + "/";
}

Result<nlohmann::json> listBatchFolder(const std::string& folder, bool recursive,
                                       const std::set<std::string>& extensions) {
    if (!base::isAbsolutePath(folder)) return fail(folder_not_found_message);
    const std::string root = base::resolveLinks(folder);
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return fail(folder_not_found_message);
    const std::string prefix = folderPrefix(root);
    const bool everyExtension = extensions.empty() || extensions.contains("*");

    auto files = nlohmann::json::array();
    bool truncated = false;
    std::vector<Folder> stack{{rootFd, root}};
    while (!stack.empty() && !truncated) {
        // Copied before pop_back destroys the element. The last folder pushed is taken first, so
        // with sub1 and sub2 pushed in that order, sub2 is listed first.
        const Folder current = stack.back();
        stack.pop_back();
        for (const auto& name : entryNames(current.fd)) {
            struct stat status;
            if (::fstatat(current.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const std::string path = joined(current.path, name);
            if (S_ISDIR(status.st_mode)) {
                if (!recursive || isSkippedFolder(name)) continue;
                // O_NOFOLLOW makes this fail if the folder was replaced by a link after the
                // fstatat above. A subfolder that cannot be opened is left out without an error.
                const int child = ::openat(current.fd, name.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) stack.push_back({child, path});
                continue;
            }
            // Links, devices, FIFOs and sockets are never candidates.
            if (!S_ISREG(status.st_mode) ||
                static_cast<std::size_t>(status.st_size) > max_batch_file_bytes)
                continue;
            if (!everyExtension && !extensions.contains(lowerCased(pathExtension(name)))) continue;
            if (!path.starts_with(prefix)) continue;
            // Tested before adding and after the filters: exactly 2000 matching files are a
            // complete list, and the next match sets truncated. The break still reaches the close
            // below the loop.
            if (files.size() == max_listed_files) {
                truncated = true;
                break;
            }
            // With the prefix "/r/" of 3 characters, "/r/sub/a.txt" gets the relative path
            // "sub/a.txt".
            files.push_back({{"path", base::pathForPage(path)},
                             {"relative", base::pathForPage(path.substr(prefix.size()))},
                             {"name", base::pathForPage(name)},
                             {"size", status.st_size},
                             {"locked", headIsLockedAt(current.fd, name)}});
        }
        ::close(current.fd);
    }
    // Folders are left here only when the limit ended the walk early.
    for (const auto& left : stack)
        ::close(left.fd);
    return nlohmann::json{
        {"folder", base::pathForPage(root)}, {"files", std::move(files)}, {"truncated", truncated}};
}

} // namespace gwpp::batch
