#pragma once
// Replacing a file through a temporary file beside it: created 0600 without following links,
// written, flushed to storage, given the old mode, renamed over the target.

#include "common/result.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace gwpp::csv_engine {

inline constexpr std::string_view invalid_target_directory_message = "Invalid target directory.";

// One run of bytes to write and the sentence that starts its failure text.
struct WritePiece {
    std::string_view bytes;
    std::string_view failure_prefix;
};

struct ReplaceTexts {
    std::string_view temp_marker; // ".gwpp-tmp-" or ".gwpp-arrange-"
    std::string_view create_prefix;
    std::string_view flush_prefix;
    std::string_view rename_prefix;
};

// The system calls that can fail, so tests can make them fail.
struct FileCalls {
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<int(int)> fsync;
    std::function<int(const char*, const char*)> rename;
};
const FileCalls& system_file_calls();

// "." + file name + marker + process id, in the folder of path; "data.csv" stands in for a
// name that is not UTF-8, and a long name is shortened so the whole name fits.
Result<std::string> temporary_path_for(const std::string& path, std::string_view marker);

// On failure the target is untouched and no temporary file is left behind.
Result<bool> replace_file(const std::string& path, std::span<const WritePiece> pieces,
                          const ReplaceTexts& texts, const FileCalls& calls = system_file_calls());

} // namespace gwpp::csv_engine
