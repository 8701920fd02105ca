/*
 * Reads and rewrites single files under a chosen folder. Both batchRead and batchWrite start in
 * openConfined, which opens the path first and judges the descriptor afterwards; from then on they
 * use the path the kernel reports, not the one the caller passed. Reading goes on through the size
 * check, readAll and decoding, while writing encodes the text, replaces the file and then updates
 * its image-card record. attachImageCardsForRead is a separate step on the result of batchRead.
 */
#include "bridge/batch/batch_files.hpp"

#include "base/atomic_file_writer.hpp"
#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "bridge/batch/batch_listing.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::batch {

namespace {

// Owns a descriptor, so an early return closes it. Copying is deleted because two owners would
// close the same number twice; a unique_ptr around it lets Confined be moved.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd(fd) {}
    OpenFile(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

Failure coded(const char* message, int code) {
    return Failure{message, app_error_domain, code};
}

// The path the kernel holds for the open file: links in its folders resolved.
std::string pathOfDescriptor(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the length has to come from n. A failure gives an
    // empty string, which openConfined refuses as outside the folder.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

struct Confined {
    std::unique_ptr<OpenFile> file;
    std::string path;
    struct stat status;
};

// Opens without following a final link and without blocking on a FIFO, then checks what was
// opened: a regular file inside the folder.
Result<Confined> openConfined(const std::string& folder, const std::string& path,
                              const char* notRegular, bool forWrite) {
    // The prefix ends in "/", so with the folder "/a/root" a file "/a/root2/x" does not count as
    // inside.
    const std::string prefix = folderPrefix(folder);
    // O_NOFOLLOW covers only the last part of the path. A link in one of its folders is still
    // followed, which is why the kernel's path is compared with the prefix below.
    auto file = std::make_unique<OpenFile>(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file->fd < 0) {
        // With O_NOFOLLOW a final link fails as ELOOP, so it gets the same answer as a folder or a
        // FIFO.
        if (errno == ELOOP) return coded(notRegular, not_regular_code);
        // A missing file is reported as a read failure even for a write, since writing needs a
        // file that is already there.
        return forWrite && errno != ENOENT ? base::writeFailure(errno, path)
                                           : base::readFailure(errno, path);
    }
    Confined confined{std::move(file), {}, {}};
    if (::fstat(confined.file->fd, &confined.status) != 0) return base::readFailure(errno, path);
    if (!S_ISREG(confined.status.st_mode)) return coded(notRegular, not_regular_code);
    confined.path = pathOfDescriptor(confined.file->fd);
    if (confined.path.empty() || !confined.path.starts_with(prefix))
        return coded(outside_folder_message, outside_folder_code);
    return confined;
}

// The size is only a first guess: the loop reads to the end of the file and doubles the buffer if
// the file has grown, and the limit is applied again to the bytes really read.
Result<std::string> readAll(int fd, const std::string& path, std::size_t size) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The extra byte leaves room for the read that returns 0: 10 bytes get a buffer of 11 and no
    // resize. It also keeps the buffer of an empty file from having size 0, which doubling could
    // not enlarge.
    std::string bytes(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::readFailure(errno, path);
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > max_batch_file_bytes) return coded(too_large_message, too_large_code);
    }
    bytes.resize(have);
    return bytes;
}

} // namespace

Result<BatchRead> batchRead(const std::string& folder, const std::string& path) {
    auto confined = openConfined(folder, path, read_not_regular_message, false);
    if (!confined) return confined.failure();
    const auto size = static_cast<std::size_t>(confined->status.st_size);
    if (size > max_batch_file_bytes) return coded(too_large_message, too_large_code);
    auto bytes = readAll(confined->file->fd, confined->path, size);
    if (!bytes) return bytes.failure();
    auto decoded = documents::decode(*bytes, std::nullopt, std::nullopt);
    if (!decoded) return decoded.failure();

    BatchRead read;
    read.path = confined->path;
    read.revision = documents::currentRevision(read.path);
    read.reply = {{"path", base::pathForPage(read.path)},
                  {"text", decoded->text},
                  {"encoding", documents::wireName(decoded->encoding)}};
    // Without a revision the key is left out, and attachImageCardsForRead then adds no cards for a
    // plain text.
    if (read.revision) read.reply["revision"] = *read.revision;
    // The move has to come after the reply has copied the text.
    read.text = std::move(decoded->text);
    return read;
}

void attachImageCardsForRead(const cards::ImageCardStore& store, const BatchRead& read,
                             nlohmann::json& reply) {
    // For a locked text the record is found by path alone, so one saved under an older revision is
    // still answered. A plain text needs the matching revision.
    if (documents::isLockedText(read.text)) {
        const auto record = store.recordForDocument(read.path);
        if (!record) return;
        if (const auto* sealed = std::get_if<std::string>(&*record))
            reply["sealedImageCards"] = *sealed;
        else
            reply["legacyImageCards"] = std::get<nlohmann::json>(*record);
        return;
    }
    if (!read.revision) return;
    auto list = store.cardsForDocument(read.path, *read.revision, read.text);
    if (list && !list->empty()) reply["imageCards"] = std::move(*list);
}

Result<nlohmann::json> batchWrite(const std::string& folder, const std::string& path,
                                  std::optional<documents::DocumentEncoding> encoding,
                                  const std::string& text, const nlohmann::json& request,
                                  const cards::ImageCardStore& store) {
    // Only existence, file type and place are taken from this descriptor; the write itself goes by
    // the resolved path.
    auto confined = openConfined(folder, path, write_not_regular_message, true);
    if (!confined) return confined.failure();
    // Encoding comes before the write, so a text that cannot be encoded leaves the file as it was.
    auto bytes = documents::encodeText(text, encoding.value_or(documents::DocumentEncoding::utf8));
    if (!bytes) return bytes.failure();
    base::WriteOptions options;
    options.followSymlink = false; // a link swapped in meanwhile is replaced, never followed
    auto written = base::writeFileAtomically(confined->path, *bytes, options);
    if (!written) return written.failure();

    // Taken after the write, because the cards are stored under the revision of the new content.
    const auto revision = documents::currentRevision(confined->path);
    const auto purge = request.find("purgeImageCards");
    // The type is tested before get, which throws on a value that is not a boolean. Purging and
    // locked text win over cards sent along; with neither, a missing or empty list leaves the
    // stored record alone.
    if ((purge != request.end() && purge->is_boolean() && purge->get<bool>()) ||
        documents::isLockedText(text)) {
        store.removeRecord(confined->path);
    } else if (const auto list = request.find("imageCards");
               list != request.end() && list->is_array() && !list->empty() && revision) {
        (void)store.storeCards(*list, confined->path, *revision); // never turns into a failure
    }
    nlohmann::json reply = {{"path", base::pathForPage(confined->path)}};
    if (revision) reply["revision"] = *revision;
    return reply;
}

} // namespace gwpp::batch
