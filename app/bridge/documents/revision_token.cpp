#include "revision_token.hpp"

#include <cstdint>

namespace gwpp::documents {

std::string revisionToken(const struct stat& status) {
    return std::to_string(std::uint64_t(status.st_dev)) + ':' +
           std::to_string(std::uint64_t(status.st_ino)) + ':' +
           std::to_string(std::int64_t(status.st_size)) + ':' +
           std::to_string(std::int64_t(status.st_mtim.tv_sec)) + ':' +
           std::to_string(std::int64_t(status.st_mtim.tv_nsec)) + ':' +
           std::to_string(std::int64_t(status.st_ctim.tv_sec)) + ':' +
           std::to_string(std::int64_t(status.st_ctim.tv_nsec));
}

std::optional<std::string> currentRevision(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return revisionToken(status);
}

} // namespace gwpp::documents
