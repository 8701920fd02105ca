#pragma once
// Reading scanned contents: a sample of a file's ends, its SHA-256 and the side-by-side
// comparison of two. One reader per worker thread; its digest context and two chunk buffers
// are made on first use and then reused.

#include "base/digest.hpp"
#include "tools/folder_tools/folder_job.hpp"
#include "tools/folder_tools/scanned_file.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace gwpp::folder_tools {

// A folder below a scan root that the caller opened for a run of its files.
struct OpenFolder {
    const FolderScanRoot& root;
    int fd;
};

class ContentReader {
public:
    // A fingerprint of the file's first and last sample_bytes (all of a smaller file): files
    // whose fingerprints differ cannot be equal. Progress counts the whole file as examined.
    Result<std::uint64_t> sampleFile(const FolderScanRoot& root, const FolderFile& file,
                                     FolderJob& job);

    // Hex SHA-256 of exactly the scanned size, read through the reopen protocol.
    Result<std::string> hashFile(const FolderScanRoot& root, const FolderFile& file,
                                 FolderJob& job);

    // Opens a (in folderA) and b (in folderB) and tells whether their bytes are equal. Equal
    // stamps (one file under two names) answer true unread.
    Result<bool> filesMatch(const OpenFolder& folderA, const FolderFile& a,
                            const OpenFolder& folderB, const FolderFile& b, FolderJob& job);

    // The same with a already open (rewound first): a's own checks are the caller's. The
    // paths are the files' own, made once by the caller.
    Result<bool> matchesOpen(const OpenedScan& a, const FolderFile& aFile, const std::string& aPath,
                             const FolderScanRoot& rootB, const FolderFile& b,
                             const std::string& bPath, FolderJob& job);

private:
    struct Side {
        int fd;
        std::int64_t size;                  // as opened
        const base::FolderFileStamp& stamp; // as walked
        const std::string& path;
    };
    Result<bool> sameContents(const Side& a, const Side& b, FolderJob& job);

    std::optional<base::RunningDigest> digest_;
    std::unique_ptr<char[]> bufferA_;
    std::unique_ptr<char[]> bufferB_;
};

} // namespace gwpp::folder_tools
