/*
 * Reads files found by a folder walk in order to fingerprint, hash or compare them. Each public
 * call opens its file against the revision recorded by the walk, or takes one already open, and
 * reads through buffers that belong to the reader. Both comparison calls end in sameContents,
 * which reads the two sides in step. Long reads ask the job for cancellation before each chunk and
 * report their bytes as progress. The buffers and digest are reused without locking, so a reader
 * must not serve two threads at once.
 */
#include "tools/folder_tools/content_reader.hpp"

#include "tools/folder_tools/folder_tool_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace gwpp::folder_tools {
namespace {

// sampleFile places the head and the tail one after the other in a single chunk buffer, so both
// must fit.
static_assert(2 * sample_bytes <= chunk_bytes);

// Most workers of a scan of small files never compare anything: buffers come when needed.
char* buffer(std::unique_ptr<char[]>& slot) {
    if (!slot) slot.reset(new char[chunk_bytes]);
    return slot.get();
}

// Exactly count bytes from offset; changed when the file ends first.
std::optional<Failure> readAt(int fd, std::size_t offset, std::size_t count,
                              const std::string& path, char* into) {
    // pread may return less than asked, so the loop goes on from what it has. It takes an explicit
    // offset and leaves the descriptor's own position alone.
    for (std::size_t done = 0; done < count;) {
        const ssize_t got = ::pread(fd, into + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failure{std::strerror(errno), "POSIX", errno};
        if (got == 0) return folderError(FolderToolError::changed, path);
        done += std::size_t(got);
    }
    return std::nullopt;
}

} // namespace

Result<std::uint64_t> ContentReader::sampleFile(const FolderScanRoot& root, const FolderFile& file,
                                                FolderJob& job) {
    // Only the check before the read: a sample merely rules files out, and every file still
    // in play is read again, with both checks, before it is reported.
    const std::string path = file.path();
    auto opened = openScanned(root, path, file.stamp.revision());
    if (!opened) return opened.failure();
    if (auto cancelled = job.check()) return *cancelled;
    const auto total = std::size_t(std::max<std::int64_t>(opened->stamp.size, 0));
    const std::size_t head = std::min(total, sample_bytes);
    // The tail takes only what the head left, so the two never overlap. With S for sample_bytes, a
    // file of 1.5 S gives a head of S and a tail of 0.5 S from offset S: the whole file, each byte
    // once.
    const std::size_t tail = std::min(total - head, sample_bytes);
    char* into = buffer(bufferA_);
    if (auto failed = readAt(opened->file.fd(), 0, head, path, into)) return *failed;
    if (auto failed = readAt(opened->file.fd(), total - tail, tail, path, into + head))
        return *failed;
    // The full size is added although little of it was read, because the duplicate search sets
    // this phase's total from whole file sizes.
    job.addBytes(std::int64_t(total));
    return std::uint64_t(std::hash<std::string_view>{}({into, head + tail}));
}

Result<std::string> ContentReader::hashFile(const FolderScanRoot& root, const FolderFile& file,
                                            FolderJob& job) {
    const std::string path = file.path();
    return withScanned<std::string>(
        root, path, file.stamp.revision(), [&](int fd, std::int64_t size) -> Result<std::string> {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            // The digest context outlives the call, so it must be restarted or the previous file's
            // bytes would count into this hash.
            if (digest_)
                digest_->restart();
            else
                digest_.emplace(base::DigestKind::sha256);
            char* into = buffer(bufferA_);
            // The size taken at opening sets how much is read, with a negative one treated as
            // empty. An empty file skips the loop and gets the digest of no bytes.
            auto remaining = std::uint64_t(std::max<std::int64_t>(size, 0));
            while (remaining > 0) {
                if (auto cancelled = job.check()) return *cancelled;
                const std::size_t count = std::min<std::uint64_t>(remaining, chunk_bytes);
                if (auto failed = readChunk(fd, count, path, into)) return *failed;
                digest_->update({into, count});
                job.addBytes(std::int64_t(count));
                remaining -= count;
            }
            return digest_->hexDigest();
        });
}

Result<bool> ContentReader::sameContents(const Side& a, const Side& b, FolderJob& job) {
    // Equal stamps mean one file under two names, so nothing needs to be read. Different sizes
    // settle the matter just as cheaply.
    if (a.stamp == b.stamp) return true;
    if (a.size != b.size) return false;
    char* intoA = buffer(bufferA_);
    char* intoB = buffer(bufferB_);
    auto remaining = std::uint64_t(std::max<std::int64_t>(a.size, 0));
    while (remaining > 0) {
        if (auto cancelled = job.check()) return *cancelled;
        const std::size_t count = std::min<std::uint64_t>(remaining, chunk_bytes);
        if (auto failed = readChunk(a.fd, count, a.path, intoA)) return *failed;
        if (auto failed = readChunk(b.fd, count, b.path, intoB)) return *failed;
        // Both sides count, which agrees with the duplicate search's estimate: three files of 10
        // bytes make two comparisons, 2 * 10 * 2 = 40. A mismatch ends the reading early and
        // leaves the rest uncounted.
        job.addBytes(2 * std::int64_t(count));
        if (std::memcmp(intoA, intoB, count) != 0) return false;
        remaining -= count;
    }
    return true;
}

Result<bool> ContentReader::filesMatch(const OpenFolder& folderA, const FolderFile& a,
                                       const OpenFolder& folderB, const FolderFile& b,
                                       FolderJob& job) {
    // Side keeps references to these paths, so they must be locals that live until the nested
    // calls return.
    const std::string aPath = a.path(), bPath = b.path();
    return withScannedIn<bool>(folderA.root, folderA.fd, a.name, aPath, a.stamp.revision(),
                               [&](int fdA, std::int64_t sizeA) {
                                   return withScannedIn<bool>(
                                       folderB.root, folderB.fd, b.name, bPath, b.stamp.revision(),
                                       [&](int fdB, std::int64_t sizeB) {
                                           return sameContents({fdA, sizeA, a.stamp, aPath},
                                                               {fdB, sizeB, b.stamp, bPath}, job);
                                       });
                               });
}

Result<bool> ContentReader::matchesOpen(const OpenedScan& a, const FolderFile& aFile,
                                        const std::string& aPath, const FolderScanRoot& rootB,
                                        const FolderFile& b, const std::string& bPath,
                                        FolderJob& job) {
    // The same open file is compared with one candidate after another. Without the rewind, the
    // second comparison would start where the first stopped reading.
    if (::lseek(a.file.fd(), 0, SEEK_SET) < 0) return Failure{std::strerror(errno), "POSIX", errno};
    return withScanned<bool>(rootB, bPath, b.stamp.revision(), [&](int fdB, std::int64_t sizeB) {
        return sameContents({a.file.fd(), a.stamp.size, aFile.stamp, aPath},
                            {fdB, sizeB, b.stamp, bPath}, job);
    });
}

} // namespace gwpp::folder_tools
