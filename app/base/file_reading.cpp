/*
 * Opens and reads files through descriptors that FileHandle owns and closes. openForReading and
 * readUpTo hand back the system's own error text, while readRegularFile words its errors for the
 * user through readFailure. Both ways of opening check the descriptor with fstat, so the type test
 * holds for the file that is actually read and not just for the path.
 */
#include "base/file_reading.hpp"

#include "base/file_errors.hpp"
#include "base/large_buffer.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace gwpp::base {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Self-assignment must be skipped: the handle would close its own descriptor and then keep the
    // dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

static Failure systemFailure(int error) {
    return Failure{std::strerror(error), "POSIX", error};
}

Result<std::string> readUpTo(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal before any byte arrived is no failure, so the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

Result<FileHandle> openForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd() < 0) return systemFailure(errno);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return systemFailure(errno);
    if (S_ISDIR(status.st_mode))
        return Failure{std::string(folder_message), app_error_domain, not_regular_code};
    if (!S_ISREG(status.st_mode))
        return Failure{std::string(not_regular_message), app_error_domain, not_regular_code};
    // A regular file: reads go back to blocking, as its readers expect.
    const int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemFailure(errno);
    return file;
}

Result<FileContents> readRegularFile(const std::string& path) {
    // Checking the path first means a FIFO or device found there is refused without being opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return readFailure(errno, path);
    if (S_ISDIR(status.st_mode))
        return Failure{std::string(folder_message), app_error_domain, not_regular_code};
    if (!S_ISREG(status.st_mode))
        return Failure{std::string(not_regular_message), app_error_domain, not_regular_code};

    // O_NONBLOCK: the path may have turned into a FIFO since the stat.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd() < 0) return readFailure(errno, path);
    // Overwrites the earlier status, so size and times describe the opened file even if the path
    // was replaced in between.
    if (::fstat(file.fd(), &status) != 0) return readFailure(errno, path);
    if (!S_ISREG(status.st_mode))
        return Failure{std::string(not_regular_message), app_error_domain, not_regular_code};

    FileContents contents{{}, status};
    try {
        // st_size is only a first guess. With 100 expected and 150 present, 100 bytes land in the
        // buffer and 50 are appended from spill; with 60 present, the final resize drops the 40
        // unused zeros.
        contents.bytes = largeBuffer(std::size_t(status.st_size));
        std::size_t filled = 0;
        char spill[65536];
        for (;;) {
            // Into the buffer while it has room, then through spill: the file may have grown.
            const bool room = filled < contents.bytes.size();
            char* target = room ? contents.bytes.data() + filled : spill;
            const std::size_t wanted = room ? contents.bytes.size() - filled : sizeof spill;
            const ssize_t n = ::read(file.fd(), target, wanted);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return readFailure(errno, path);
            // Only a read of zero ends the loop, so a file of the expected size still takes one
            // more read through spill.
            if (n == 0) break;
            if (!room) contents.bytes.append(spill, std::size_t(n));
            filled += std::size_t(n);
        }
        contents.bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        return readFailure(ENOMEM, path);
    } catch (const std::length_error&) {
        return readFailure(EFBIG, path);
    }
    return contents;
}

} // namespace gwpp::base
