/*
 * Pairs each kind of folder error with the sentence a user reads, wraps it as a Failure, and
 * recognises it again later.
 */
#include "tools/folder_tools/folder_tool_error.hpp"

namespace gwpp::folder_tools {

// The cancelled and invalidPath sentences leave the path out, so those two kinds can be raised
// without one.
static std::string sentence(FolderToolError kind, const std::string& path) {
    switch (kind) {
    case FolderToolError::inaccessible:
        return "Could not read " + path + ".";
    case FolderToolError::changed:
        return path + " changed after the scan began. Scan again to refresh the results.";
    case FolderToolError::tooLarge:
        return path + " is larger than the 8 MiB limit for inline text comparison.";
    case FolderToolError::unsupportedText:
        return path +
               " is not in a supported text encoding. The folder results compare the original "
               "bytes.";
    case FolderToolError::cancelled:
        return cancelled_message;
    case FolderToolError::invalidPath:
        return invalid_path_message;
    }
    return {};
}

Failure folderError(FolderToolError kind, const std::string& path) {
    return Failure{sentence(kind, path), folder_tools_domain, int(kind)};
}

// The code alone would not do: errno 2 in the POSIX domain has the same number as changed.
bool isFolderError(const Failure& failure, FolderToolError kind) {
    return failure.domain == folder_tools_domain && failure.code == int(kind);
}

} // namespace gwpp::folder_tools
