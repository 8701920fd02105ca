/*
 * Gets the CSV bytes either from a regular file, read into one bulk buffer, or from the text
 * passed in, and then leaves out a byte-order mark. select_source makes the choice;
 * read_regular_file checks the file type before and after opening, reads in 32 MiB pieces and
 * fails when the reads show that the size has changed. A file's bytes are owned by the result, but
 * passed-in text is only viewed, so the caller's string must outlive the SourceText.
 */
#include "csv_engine/source_text.hpp"

#include "common/worker_pool.hpp"
#include "csv_engine/bulk_memory.hpp"
#include "csv_engine/white_space.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>
#include <vector>

namespace gwpp::csv_engine {

namespace {

// Large files are read in pieces of this size by several workers at once.
constexpr std::size_t read_piece_bytes = std::size_t{32} << 20;
constexpr std::string_view changed_while_reading = "the file changed while it was read.";

std::string system_text(int error) {
    return std::strerror(error);
}

// Owns one descriptor and cannot be copied, so it is closed once. A negative value is accepted,
// which lets the result of open be wrapped before it is checked.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads exactly size bytes at offset; a short file is an error, not a crash.
int read_exactly(int fd, char* out, std::size_t size, off_t offset) {
    while (size > 0) {
        // pread takes its own offset and leaves the shared file position alone, so several workers
        // can read through one descriptor.
        ssize_t got = ::pread(fd, out, size, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // End of file has no errno; -1 keeps it apart from the positive error codes.
        if (got == 0) return -1;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return 0;
}

} // namespace

FileBytes::FileBytes(std::size_t size)
    : data_(static_cast<char*>(allocate_bulk(size))), size_(size) {}

void FileBytes::Free::operator()(char* p) const {
    free_bulk(p);
}

gwpp::Result<FileBytes> read_regular_file(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return gwpp::fail(std::string(cannot_inspect_prefix) + system_text(errno));
    if (S_ISLNK(info.st_mode)) return gwpp::fail(std::string(symlink_refused_message));
    if (!S_ISREG(info.st_mode)) return gwpp::fail(std::string(not_regular_message));

    // Opened without following links and checked again, so a swap after lstat is caught.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ELOOP) return gwpp::fail(std::string(symlink_refused_message));
        return gwpp::fail(std::string(read_failed_prefix) + system_text(errno));
    }
    if (::fstat(fd.get(), &info) != 0)
        return gwpp::fail(std::string(cannot_inspect_prefix) + system_text(errno));
    // O_NONBLOCK lets open return even if a pipe has taken the file's place, and this check then
    // refuses it.
    if (!S_ISREG(info.st_mode)) return gwpp::fail(std::string(not_regular_message));

    // The size comes from fstat on the open file, not from the earlier lstat on the path.
    auto size = static_cast<std::size_t>(info.st_size);
    FileBytes bytes;
    try {
        bytes = FileBytes(size);
    } catch (const std::bad_alloc&) {
        return gwpp::fail(std::string(read_failed_prefix) + system_text(ENOMEM));
    }

    // Rounds up: 70 MiB gives pieces of 32, 32 and 6 MiB. An empty file gives none and skips the
    // reading.
    std::size_t pieces = (size + read_piece_bytes - 1) / read_piece_bytes;
    // Each piece writes its own slot, so no lock is needed, and the first failed piece in file
    // order decides the message.
    std::vector<int> errors(pieces, 0);
    auto read_piece = [&](std::size_t i) {
        std::size_t offset = i * read_piece_bytes;
        std::size_t length = std::min(read_piece_bytes, size - offset);
        errors[i] =
            read_exactly(fd.get(), bytes.data() + offset, length, static_cast<off_t>(offset));
    };
    if (pieces > 1) {
        gwpp::in_worker_pool([&] {
            tbb::parallel_for(std::size_t{0}, pieces, read_piece, tbb::simple_partitioner());
        });
    } else if (pieces == 1) {
        read_piece(0);
    }
    for (int error : errors) {
        if (error > 0) return gwpp::fail(std::string(read_failed_prefix) + system_text(error));
        if (error < 0)
            return gwpp::fail(std::string(read_failed_prefix) + std::string(changed_while_reading));
    }
    char extra = 0;
    // The pieces notice a file that shrank; one more byte past the expected end shows that it
    // grew.
    ssize_t more = ::pread(fd.get(), &extra, 1, static_cast<off_t>(size));
    if (more > 0)
        return gwpp::fail(std::string(read_failed_prefix) + std::string(changed_while_reading));
    return bytes;
}

bool strip_byte_order_mark(std::string_view& text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        return true;
    }
    return false;
}

gwpp::Result<SourceText> select_source(const std::optional<std::string>& path,
                                       const std::optional<std::string>& text) {
    SourceText source;
    // Trimming serves only this test; the path is opened exactly as given.
    if (path && !trim_white_space(*path).empty()) {
        auto file = read_regular_file(*path);
        if (!file) return file.failure();
        source.file = std::move(file.value());
        // The view is taken after the move. It stays valid when the SourceText is moved on,
        // because the heap buffer keeps its address.
        source.text = source.file.view();
    } else if (text) {
        source.text = *text;
    } else {
        return gwpp::fail(std::string(missing_source_message));
    }
    source.had_byte_order_mark = strip_byte_order_mark(source.text);
    return source;
}

} // namespace gwpp::csv_engine
