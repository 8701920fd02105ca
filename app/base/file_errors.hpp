#pragma once
// The sentences a user sees when the system refuses to read or write one of their files.

#include "base/result.hpp"

#include <string>
#include <string_view>

namespace gwpp::base {

inline constexpr std::string_view folder_message =
    "This is a folder. Open a text or source-code file inside it.";
inline constexpr std::string_view not_regular_message = "This is not a regular file.";
inline constexpr int not_regular_code = 2;

// errno of a failed read or write of path, as one sentence naming the file; code keeps errno.
Failure readFailure(int error, const std::string& path);
Failure writeFailure(int error, const std::string& path);

std::string lastPathComponent(const std::string& path);

// The file's name in quotes for a sentence, as the page shows it (always valid UTF-8).
std::string quotedFileName(const std::string& path);

} // namespace gwpp::base
