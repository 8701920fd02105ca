#pragma once
// Reading scanned contents: the SHA-256 of a file and the side-by-side comparison of two.
// One reader per worker thread: its digest context and two 256 KiB buffers are reused.

#include "base/digest.hpp"
#include "tools/folder_tools/folder_job.hpp"
#include "tools/folder_tools/scanned_file.hpp"

#include <memory>
#include <string>

namespace gwpp::folder_tools {

class ContentReader {
public:
    ContentReader();

    // Hex SHA-256 of exactly the scanned size, read through the reopen protocol.
    Result<std::string> hashFile(const FolderScanRoot& root, const FolderFile& file,
                                 FolderJob& job);

    // Opens a (under rootA) and b (under rootB) and tells whether their bytes are equal. Equal
    // stamps (one file under two names) answer true unread.
    Result<bool> filesMatch(const FolderScanRoot& rootA, const FolderFile& a,
                            const FolderScanRoot& rootB, const FolderFile& b, FolderJob& job);

private:
    Result<bool> sameContents(int fdA, std::int64_t sizeA, int fdB, std::int64_t sizeB,
                              const FolderFile& a, const FolderFile& b, FolderJob& job);

    base::RunningDigest digest_;
    std::unique_ptr<char[]> bufferA_;
    std::unique_ptr<char[]> bufferB_;
};

} // namespace gwpp::folder_tools
