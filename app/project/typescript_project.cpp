/*
 * Picks the project root for a request and walks it depth first, collecting the text of
 * configuration and source files until a budget runs out. The document's path yields the root and
 * the focus, the chain of folders from the root to the document, which the walk enters before
 * their siblings so that a small budget is spent near the document. One Walk object carries the
 * remaining budgets and the collected rows through the recursion. Folders and files are opened
 * relative to their parent's descriptor.
 */
#include "project/typescript_project.hpp"

#include "base/folder_file_stamp.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "project/project_listing.hpp"
#include "project/request_args.hpp"
#include "tools/folder_tools/text_order.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gwpp::project {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> extra_skipped_folders = {"vendor", "bower_components",
                                                                   "pods"};
constexpr std::array<std::string_view, 8> source_extensions = {"ts", "tsx", "mts", "cts",
                                                               "js", "jsx", "mjs", "cjs"};

// File extensions fold ASCII letters only, as everywhere else in the project services.
std::string lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view s) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// Applies to files and folders alike, and to whole names: "dist" is skipped, "dist.ts" is kept.
// The dot test also removes "." and "..", without which the walk would enter its own folder again.
bool isSkipped(std::string_view name) {
    if (name.starts_with('.')) return true;
    const std::string lower = lowered(name);
    return among(ignored_names, lower) || among(build_folder_names, lower) ||
           among(extra_skipped_folders, lower);
}

// Expects a lowered name, as isSource does. Variants such as "tsconfig.base.json" pass, while
// "config.json" does not.
bool isConfiguration(const std::string& lower) {
    return lower == "package.json" || (lower.ends_with(".json") && (lower.starts_with("tsconfig") ||
                                                                    lower.starts_with("jsconfig")));
}

bool isSource(const std::string& lower) {
    // Only the last dot counts, so "types.d.ts" is tested as "ts".
    const auto dot = lower.rfind('.');
    return dot != std::string::npos &&
           among(source_extensions, std::string_view(lower).substr(dot + 1));
}

// Names in ascending text order (scalar values after composition).
void sortNames(std::vector<std::string>& names) {
    // The key is built once for each name rather than in every comparison. It stands first in the
    // braces, which are evaluated left to right, so it is made before the name is moved away.
    std::vector<folder_tools::KeyedPath> keyed;
    keyed.reserve(names.size());
    for (auto& name : names)
        keyed.push_back({folder_tools::textKey(name), std::move(name)});
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& entry : keyed)
        names.push_back(std::move(entry.path));
}

// Holds the state of one walk. The budget is kept by reference and has to outlive the object.
class Walk {
public:
    explicit Walk(const TypeScriptBudget& budget)
        : budget_(budget), entries_(budget.entries), bytes_(budget.bytes) {}

    // Takes over fd and closes it on every path, so the caller must not use it afterwards.
    void folder(int fd, const std::string& path, std::vector<std::string> focus, int depth);

    bool truncated() const {
        // A limit reached exactly counts as truncated, even if nothing was left to read.
        return limited_ || bytes_ < 1 || files_.size() >= budget_.files || entries_ == 0;
    }
    // Moves the rows out, so truncated, which looks at their number, has to be asked first.
    json files() && { return std::move(files_); }

private:
    // Leaves out the entry budget on purpose of the callers: names already listed may still be
    // read after it reaches zero, only further listing and descending stop.
    bool full() const { return bytes_ < 1 || files_.size() >= budget_.files; }
    void readFile(int folder, const std::string& base, const std::string& name);

    const TypeScriptBudget& budget_;
    std::size_t entries_;
    long long bytes_;
    json files_ = json::array();
    bool limited_ = false;
};

void Walk::readFile(int folder, const std::string& base, const std::string& name) {
    // The name may have been replaced since it was listed. O_NOFOLLOW makes a link fail to open,
    // and O_NONBLOCK keeps a pipe from blocking the open until a writer appears.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat before {};
    const auto allowed = std::min<long long>(bytes_, (long long)budget_.fileBytes);
    std::string bytes;
    bool whole = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size <= allowed;
    if (whole) {
        bytes.resize(std::size_t(before.st_size));
        std::size_t filled = 0;
        while (whole && filled < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + filled, std::min(budget_.piece, bytes.size() - filled));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter than its first fstat said, so it is dropped
            // rather than answered in part.
            if (n <= 0)
                whole = false;
            else {
                // Bytes are charged as they are read, so a file dropped later has still used its
                // share.
                bytes_ -= n;
                filled += std::size_t(n);
            }
        }
    }
    struct stat after {};
    // A file whose revision changed during the read is dropped, since its text could mix two
    // states.
    if (whole)
        whole = ::fstat(fd, &after) == 0 && base::FolderFileStamp::of(after).revision() ==
                                                base::FolderFileStamp::of(before).revision();
    ::close(fd);
    if (!whole) return;
    auto text = documents::decode(std::move(bytes), std::nullopt, std::nullopt);
    if (!text) return;
    files_.push_back({{"path", base::pathForPage(base + name)}, {"text", std::move(text->text)}});
}

void Walk::folder(int fd, const std::string& path, std::vector<std::string> focus, int depth) {
    // On success the stream owns fd and closedir closes it. The stream stays open until the end
    // because fd is still needed to open files and subfolders.
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders, configurations, sources;
    while (entries_ > 0) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        // Counted before the name is tested, so skipped entries use up the budget too.
        --entries_;
        const std::string name = entry->d_name;
        if (isSkipped(name) || !documents::codecs::isValidUtf8(name)) continue;
        unsigned char kind = entry->d_type;
        // Some file systems do not report the kind. DT_LNK then stands for whatever is neither a
        // folder nor a regular file, and neither branch below takes it.
        if (kind == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            kind = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        if (kind == DT_DIR)
            folders.push_back(name);
        else if (kind == DT_REG) {
            const std::string lower = lowered(name);
            if (isConfiguration(lower))
                configurations.push_back(name);
            else if (isSource(lower))
                sources.push_back(name);
        }
    }
    const std::string base = path == "/" ? "/" : path + "/";
    sortNames(configurations);
    sortNames(sources);
    bool ended = false;
    for (const auto* list : {&configurations, &sources})
        for (const auto& name : *list) {
            // The break leaves only the inner loop; ended carries the stop over to the second list
            // and to the descent below.
            if (ended || (ended = full())) break;
            readFile(fd, base, name);
        }
    // The root has depth 0. With a limit of 31, the folder at depth 32 is still entered and its
    // files read, but its subfolders only mark the reply.
    if (!ended && depth > budget_.deepestDescended) {
        if (!folders.empty()) limited_ = true;
        ended = true;
    }
    if (!ended) {
        sortNames(folders);
        const bool focused = !focus.empty();
        if (focused) {
            const auto first = std::find(folders.begin(), folders.end(), focus.front());
            // Moves the focus folder to the front and keeps the order of the others: a, src, z
            // becomes src, a, z.
            if (first != folders.end()) std::rotate(folders.begin(), first, first + 1);
        }
        for (const auto& name : folders) {
            if (full() || entries_ < 1) break;
            const int child =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (child < 0) continue;
            std::vector<std::string> rest;
            // Only the child on the way to the document gets the rest of the chain; its siblings
            // are walked in plain sorted order.
            if (focused && name == focus.front()) rest.assign(focus.begin() + 1, focus.end());
            folder(child, base + name, std::move(rest), depth + 1);
        }
    }
    ::closedir(stream);
}

json emptyReply() {
    return {{"root", ""}, {"files", json::array()}};
}

// Empty parts are dropped, so "/a//b/" gives a and b, and "/" gives nothing.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

} // namespace

json typeScriptProject(const ProjectRoots& project, const json& request,
                       const TypeScriptBudget& budget) {
    std::string root;
    std::vector<std::string> focus;
    const auto given = pathArg(request, "path");
    if (given && !given->empty()) {
        const auto valid = base::validatePath(&*given);
        if (!valid) return emptyReply();
        const std::string file = base::resolveLinks(*valid);
        // The longest root holding the file wins: for "/p/src/a.ts" with the roots "/p" and
        // "/p/src" it is "/p/src".
        for (const auto& candidate : project.roots)
            if (base::isInsideRoot(file, candidate) && candidate.size() > root.size())
                root = candidate;
        if (root.empty()) return emptyReply();
        auto folder = components(file);
        if (!folder.empty()) folder.pop_back();
        // For the root "/p" and the file "/p/src/deep/file.ts", the folders are p, src, deep and
        // one of them belongs to the root, which leaves src, deep as the focus. A file directly in
        // the root leaves it empty.
        const std::size_t below = components(root).size();
        if (folder.size() > below) focus.assign(folder.begin() + long(below), folder.end());
    } else if (!project.roots.empty()) {
        root = project.roots.front();
    } else {
        return emptyReply();
    }

    const json rootPath = base::pathForPage(root);
    const auto real = project.realPaths.find(root);
    // Opens the real path recorded for the root, not the root as named. A missing record and a
    // failed open both give -1 and the truncated reply below.
    const int fd = real == project.realPaths.end() ? -1 : base::openFolderNoFollow(real->second);
    if (fd < 0) return {{"root", rootPath}, {"files", json::array()}, {"truncated", true}};
    Walk walk(budget);
    walk.folder(fd, root, std::move(focus), 0);
    const bool truncated = walk.truncated();
    return {{"root", rootPath}, {"files", std::move(walk).files()}, {"truncated", truncated}};
}

} // namespace gwpp::project
