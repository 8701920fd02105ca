/*
 * Turns folders and relative file paths from JSON into real absolute paths, or into nothing when a
 * check fails. An entry names its folder by position in the list of resolved roots, and an empty
 * slot there fails the entry. The path is checked as text before the disk is touched, and its
 * resolved form is compared with the root afterwards, because a link inside the root may lead out
 * of it.
 */
#include "project/portable_entries.hpp"

#include "base/page_path.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace gwpp::project {

namespace {

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

std::optional<std::size_t> rootIndex(const nlohmann::json& value, std::size_t count) {
    if (value.is_number_unsigned()) {
        const auto index = value.get<std::uint64_t>();
        if (index > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return index < count ? std::optional<std::size_t>(index) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto index = value.get<std::int64_t>();
        return index >= 0 && static_cast<std::uint64_t>(index) < count
                   ? std::optional<std::size_t>(index)
                   : std::nullopt;
    }
    if (!value.is_number_float()) return std::nullopt;
    const double index = value.get<double>();
    // 2^63 is the first double past the 64-bit signed range.
    if (!std::isfinite(index) || std::floor(index) != index || index < 0 ||
        index >= 9223372036854775808.0 || index >= static_cast<double>(count))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

// Checks whole pieces between slashes. An empty path, "/a", "a//b" and "a/" fail on an empty
// piece; "a/..b" passes, since only an exact ".." is refused.
bool safeRelativePath(const std::string& path) {
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const auto piece = std::string_view(path).substr(
            start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

} // namespace

std::optional<std::string> resolvePortableRoot(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string path = base::pathFromPage(value.get<std::string>());
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    auto resolved = realPath(path);
    struct stat status {};
    if (!resolved || ::stat(resolved->c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return resolved;
}

std::optional<std::string>
resolvePortableEntries(const nlohmann::json& entry,
                       const std::vector<std::optional<std::string>>& roots) {
    if (!entry.is_object()) return std::nullopt;
    // A missing "root" becomes null, which rootIndex refuses as not a number.
    const auto index = rootIndex(entry.value("root", nlohmann::json()), roots.size());
    if (!index || !roots[*index]) return std::nullopt;
    const auto relative = entry.find("relativePath");
    if (relative == entry.end() || !relative->is_string()) return std::nullopt;
    const std::string path = base::pathFromPage(relative->get<std::string>());
    if (!safeRelativePath(path)) return std::nullopt;
    const std::string& root = *roots[*index];
    auto candidate = realPath(root + "/" + path);
    // The closing slash keeps out siblings: for root /data/app, the file /data/app2/x does not
    // match "/data/app/". The roots must already be real paths, because the candidate is one.
    const std::string prefix = root == "/" ? "/" : root + "/";
    struct stat status {};
    if (!candidate || candidate->compare(0, prefix.size(), prefix) != 0 ||
        ::stat(candidate->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return candidate;
}

} // namespace gwpp::project
