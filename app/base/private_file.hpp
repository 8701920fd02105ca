#pragma once
// Owner-only files of the application's own store, replaced in one atomic step.

#include <string>
#include <string_view>

namespace gwpp::base {

// Creates the folder and its missing parents with mode 0700. False when it cannot be made.
bool makePrivateFolder(const std::string& folder);
// Writes a temp file 0600 beside the target, fsyncs it and renames it over the target.
// Returns an empty string, or the system's reason on failure (the target is then untouched).
std::string writePrivateFile(const std::string& path, std::string_view bytes);

} // namespace gwpp::base
