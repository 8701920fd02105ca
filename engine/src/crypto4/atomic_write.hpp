#pragma once
// Writing a new text over a file in the user's folder: a temporary file beside it, created
// 0600 and exclusively, written, given the target's mode, flushed to disk and renamed over
// the target only while the target is still the file that was read.

#include "common/result.hpp"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace gwpp::crypto4 {

// What identifies one state of a file: an outside change alters one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const struct stat& status);
    bool operator==(const FileStamp& other) const;
};

// The calls that can fail after the temporary file exists; tests replace them.
struct WriteCalls {
    std::function<ssize_t(int, const void*, size_t)> write = ::write;
    std::function<int(int)> fsync = ::fsync;
    std::function<int(int)> close = ::close;
    std::function<int(const char*, const char*)> rename = ::rename;
};
inline const WriteCalls system_write_calls{};

inline constexpr const char* invalid_file_path = "Invalid file path.";
inline constexpr const char* file_changed =
    "The file was changed by another program while it was being processed; it was left as it "
    "is.";

struct Written {};

// With `expected`, the target must still carry that stamp just before the rename.
Result<Written> write_file_atomic(const std::string& target, std::string_view text,
                                  const std::optional<FileStamp>& expected = std::nullopt,
                                  const WriteCalls& calls = system_write_calls);

} // namespace gwpp::crypto4
