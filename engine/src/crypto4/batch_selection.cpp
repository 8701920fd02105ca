/*
 * Filters the requested paths of a batch down to canonical regular files inside one folder, with
 * the caller's iterator holding the position between calls.
 */
#include "crypto4/batch_selection.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace gwpp::crypto4 {

std::optional<std::string> canonical_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The slash test keeps siblings out: for folder "/data", "/data2/x" has '2' at index 5 and fails.
bool inside_folder(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

std::optional<std::string> next_batch_file(std::vector<std::string>::const_iterator& at,
                                           std::vector<std::string>::const_iterator end,
                                           const std::string& folder) {
    for (; at != end; ++at) {
        struct stat status {};
        // lstat looks at the name itself; links in parent directories pass here and are resolved
        // by canonical_path before the folder test.
        if (::lstat(at->c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
        std::optional<std::string> canonical = canonical_path(*at);
        if (!canonical || !inside_folder(*canonical, folder)) continue;
        if (::stat(canonical->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        ++at;
        return canonical;
    }
    return std::nullopt;
}

} // namespace gwpp::crypto4
