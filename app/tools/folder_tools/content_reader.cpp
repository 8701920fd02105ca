#include "tools/folder_tools/content_reader.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace gwpp::folder_tools {

ContentReader::ContentReader()
    : digest_(base::DigestKind::sha256), bufferA_(new char[chunk_bytes]),
      bufferB_(new char[chunk_bytes]) {}

Result<std::string> ContentReader::hashFile(const FolderScanRoot& root, const FolderFile& file,
                                            FolderJob& job) {
    return withScanned<std::string>(
        root, file.path, file.stamp.revision(),
        [&](int fd, std::int64_t size) -> Result<std::string> {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            digest_.restart();
            auto remaining = std::uint64_t(std::max<std::int64_t>(size, 0));
            while (remaining > 0) {
                if (auto cancelled = job.check()) return *cancelled;
                const std::size_t count = std::min<std::uint64_t>(remaining, chunk_bytes);
                if (auto failed = readChunk(fd, count, file.path, bufferA_.get())) return *failed;
                digest_.update({bufferA_.get(), count});
                job.addBytes(std::int64_t(count));
                remaining -= count;
            }
            return digest_.hexDigest();
        });
}

Result<bool> ContentReader::sameContents(int fdA, std::int64_t sizeA, int fdB, std::int64_t sizeB,
                                         const FolderFile& a, const FolderFile& b, FolderJob& job) {
    if (a.stamp == b.stamp) return true;
    if (sizeA != sizeB) return false;
    auto remaining = std::uint64_t(std::max<std::int64_t>(sizeA, 0));
    while (remaining > 0) {
        if (auto cancelled = job.check()) return *cancelled;
        const std::size_t count = std::min<std::uint64_t>(remaining, chunk_bytes);
        if (auto failed = readChunk(fdA, count, a.path, bufferA_.get())) return *failed;
        if (auto failed = readChunk(fdB, count, b.path, bufferB_.get())) return *failed;
        job.addBytes(2 * std::int64_t(count));
        if (std::memcmp(bufferA_.get(), bufferB_.get(), count) != 0) return false;
        remaining -= count;
    }
    return true;
}

Result<bool> ContentReader::filesMatch(const FolderScanRoot& rootA, const FolderFile& a,
                                       const FolderScanRoot& rootB, const FolderFile& b,
                                       FolderJob& job) {
    return withScanned<bool>(rootA, a.path, a.stamp.revision(), [&](int fdA, std::int64_t sizeA) {
        return withScanned<bool>(rootB, b.path, b.stamp.revision(),
                                 [&](int fdB, std::int64_t sizeB) {
                                     return sameContents(fdA, sizeA, fdB, sizeB, a, b, job);
                                 });
    });
}

} // namespace gwpp::folder_tools
