#pragma once
// Opening and reading user files. Reads refuse what is not a regular file, and never block on
// a FIFO or a device that happens to sit at the path.

#include "base/result.hpp"

#include <string>
#include <sys/stat.h>

namespace gwpp::base {

class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    int release();

private:
    int fd_;
};

// The system's error unchanged (domain "POSIX", code errno) when the open fails; a folder or
// special file fails with its sentence (code 2) without waiting on it.
Result<FileHandle> openForReading(const std::string& path);

struct FileContents {
    std::string bytes;
    struct stat status; // of the file that was read, taken before reading
};

// Follows symbolic links. A folder or special file fails with its sentence (code 2).
Result<FileContents> readRegularFile(const std::string& path);

// Up to `count` bytes from the descriptor's position, fewer where it ends; a read cut short by a
// signal goes on. The system's error unchanged when a read fails.
Result<std::string> readUpTo(int fd, std::size_t count);

} // namespace gwpp::base
