#pragma once
// One state of a file on disk: device, inode, size and both times from one status record.
// Its text form is the revision token that documents and folder tools hand to the page.

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace gwpp::base {

struct FolderFileStamp {
    // All 64 bits of Linux's device number: narrowed, two devices could pass as one and two
    // different files as the same file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    static FolderFileStamp of(const struct stat& status);
    // device:inode:size:mtime-s:mtime-ns:ctime-s:ctime-ns, plain decimal.
    std::string revision() const;

    friend bool operator==(const FolderFileStamp&, const FolderFileStamp&) = default;
};

} // namespace gwpp::base
