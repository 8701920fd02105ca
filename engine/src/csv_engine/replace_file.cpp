#include "csv_engine/replace_file.hpp"

#include "common/temp_file_name.hpp"
#include "csv_engine/utf8_text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::csv_engine {

namespace {

constexpr std::string_view fallback_name = "data.csv";
constexpr mode_t temporary_mode = 0600;
constexpr std::size_t max_write_bytes = std::size_t{1} << 30;

std::string with_system_text(std::string_view prefix, int error) {
    return std::string(prefix) + std::strerror(error);
}

// The mode a new file would get: 0666 less the process mask, read from /proc because umask()
// would change the mask for every thread while it looks.
mode_t default_file_mode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

int write_all(const FileCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = calls.write(fd, bytes.data(), std::min(bytes.size(), max_write_bytes));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Created exclusively so a planted link or file is never written through. A stale regular
// temporary file of an earlier run is removed once; a link there stays and is refused.
int create_exclusive(const std::string& temp) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), flags, temporary_mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat info {};
    if (::lstat(temp.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    ::unlink(temp.c_str());
    return ::open(temp.c_str(), flags, temporary_mode);
}

} // namespace

const FileCalls& system_file_calls() {
    static const FileCalls calls{
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
    };
    return calls;
}

Result<std::string> temporary_path_for(const std::string& path, std::string_view marker) {
    std::filesystem::path target(path);
    if (!target.has_filename()) return fail(std::string(invalid_target_directory_message));
    std::string name = target.filename().string();
    if (!is_valid_utf8(name)) name = fallback_name;
    const std::string suffix = std::string(marker) + std::to_string(::getpid());
    return (target.parent_path() / temporary_file_name(".", name, suffix)).string();
}

Result<bool> replace_file(const std::string& path, std::span<const WritePiece> pieces,
                          const ReplaceTexts& texts, const FileCalls& calls) {
    struct stat info {};
    mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : default_file_mode();
    auto temp = temporary_path_for(path, texts.temp_marker);
    if (!temp) return temp.failure();

    int fd = create_exclusive(*temp);
    if (fd < 0) return fail(with_system_text(texts.create_prefix, errno));
    auto abandon = [&](std::string_view prefix, int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp->c_str());
        return fail(with_system_text(prefix, error));
    };
    for (const WritePiece& piece : pieces)
        if (int error = write_all(calls, fd, piece.bytes))
            return abandon(piece.failure_prefix, error);
    if (calls.fsync(fd) != 0) return abandon(texts.flush_prefix, errno);
    // The old mode is given before the rename, so the file is never visible with other bits.
    ::fchmod(fd, mode);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(texts.flush_prefix, errno);
    if (calls.rename(temp->c_str(), path.c_str()) != 0) return abandon(texts.rename_prefix, errno);
    return true;
}

} // namespace gwpp::csv_engine
