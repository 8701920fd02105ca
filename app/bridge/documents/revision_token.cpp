/*
 * Makes the token from a stat result, either one the caller already holds or a fresh one taken by
 * path.
 */
#include "revision_token.hpp"

#include "base/folder_file_stamp.hpp"

namespace gwpp::documents {

std::string revisionToken(const struct stat& status) {
    return base::FolderFileStamp::of(status).revision();
}

std::optional<std::string> currentRevision(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return revisionToken(status);
}

} // namespace gwpp::documents
