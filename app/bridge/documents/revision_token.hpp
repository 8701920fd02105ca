#pragma once
// The revision token: one state of a file on disk, compared only as text. The folder tools
// write their file stamps with the same function, so both kinds of token are interchangeable.

#include <optional>
#include <string>
#include <sys/stat.h>

namespace gwpp::documents {

// device:inode:size:mtime-s:mtime-ns:ctime-s:ctime-ns; the device is Linux's unsigned 64-bit.
std::string revisionToken(const struct stat& status);

// stat follows symbolic links; nothing when stat fails.
std::optional<std::string> currentRevision(const std::string& path);

} // namespace gwpp::documents
