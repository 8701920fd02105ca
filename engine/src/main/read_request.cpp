#include "main/read_request.hpp"

#include "common/worker_pool.hpp"
#include "wire/unicode.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

namespace gwpp::main {

static constexpr std::string_view read_failed = "Failed to read request: ";
static constexpr std::string_view not_utf8 = "stream did not contain valid UTF-8";
static constexpr std::size_t first_block = 64 * 1024;
// A file from this size on is read by the pool, each worker filling (and so first touching)
// its own pieces of the buffer.
static constexpr std::size_t parallel_file = std::size_t{4} << 20;
static constexpr std::size_t file_piece = std::size_t{2} << 20;

// Reads bytes [from, from + length) of the file into out; false on a short read or an error.
static bool read_piece(int fd, char* out, std::size_t length, off_t from) {
    while (length > 0) {
        ssize_t n = ::pread(fd, out, length, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        length -= static_cast<std::size_t>(n);
        from += n;
    }
    return true;
}

// The rest of a large regular file, read side by side into buffer[0, size); the file offset
// then stands after it, as after a serial read. False (nothing consumed) when the file did
// not hold what it told, so the serial read decides.
static bool read_file_in_pieces(RequestBuffer& buffer, std::size_t size, off_t start) {
    const std::size_t pieces = (size + file_piece - 1) / file_piece;
    std::atomic<bool> complete = true;
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            std::size_t at = k * file_piece, length = std::min(file_piece, size - at);
            if (!read_piece(STDIN_FILENO, buffer.data() + at, length,
                            start + static_cast<off_t>(at)))
                complete = false;
        });
    });
    return complete && lseek(STDIN_FILENO, start + static_cast<off_t>(size), SEEK_SET) >= 0;
}

Result<RequestBuffer> read_request() {
    RequestBuffer buffer;
    // A file on standard input tells its size: one block, no growth copies.
    struct stat info {};
    std::size_t length = 0;
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        off_t start = lseek(STDIN_FILENO, 0, SEEK_CUR);
        bool seekable = start >= 0 && start < info.st_size;
        std::size_t rest = static_cast<std::size_t>(info.st_size - (seekable ? start : 0));
        buffer.resize(rest + 1);
        if (seekable && rest >= parallel_file && read_file_in_pieces(buffer, rest, start))
            length = rest;
    } else {
        buffer.resize(first_block);
    }

    for (;;) {
        if (length == buffer.size()) buffer.resize(buffer.size() * 2);
        ssize_t n = ::read(STDIN_FILENO, buffer.data() + length, buffer.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string(read_failed) + std::strerror(errno));
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    buffer.resize(length);
    if (!valid_utf8({buffer.data(), buffer.size()}))
        return fail(std::string(read_failed) + std::string(not_utf8));
    return buffer;
}

} // namespace gwpp::main
