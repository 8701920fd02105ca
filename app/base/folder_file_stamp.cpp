/*
 * Copies the identity, size and times of a status record into a comparable value and writes that
 * value as a token.
 */
#include "base/folder_file_stamp.hpp"

namespace gwpp::base {

FolderFileStamp FolderFileStamp::of(const struct stat& status) {
    // Positional, so the order must match the field declarations.
    return {std::uint64_t(status.st_dev),         std::uint64_t(status.st_ino),
            std::int64_t(status.st_size),         std::int64_t(status.st_mtim.tv_sec),
            std::int64_t(status.st_mtim.tv_nsec), std::int64_t(status.st_ctim.tv_sec),
            std::int64_t(status.st_ctim.tv_nsec)};
}

std::string FolderFileStamp::revision() const {
    // The colons keep neighbouring numbers apart: 1:23 and 12:3 stay different.
    return std::to_string(device) + ':' + std::to_string(inode) + ':' + std::to_string(size) + ':' +
           std::to_string(modifiedSeconds) + ':' + std::to_string(modifiedNanoseconds) + ':' +
           std::to_string(changedSeconds) + ':' + std::to_string(changedNanoseconds);
}

} // namespace gwpp::base
