#pragma once
// A chosen folder opened as the root of a scan, and the records a walk makes below it.

#include "base/directory_calls.hpp"
#include "base/file_reading.hpp"
#include "base/folder_file_stamp.hpp"
#include "base/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::folder_tools {

// One regular file a walk found. Its folder's path is stored once, by the walk's result, for
// all the files in it; short names stay inside the record.
struct FolderFile {
    const std::string* folder; // relative to the root, components joined by "/"; "" for the root
    std::string name;
    base::FolderFileStamp stamp;

    // The path relative to the root.
    std::string path() const;
};

// The components of a relative path; empty pieces, ".", ".." and NUL are invalidPath.
Result<std::vector<std::string>> pathComponents(std::string_view path);

class FolderScanRoot {
public:
    // An absolute path. With link resolution the canonical path is used; without, the path
    // must already be canonical in form (no "//", trailing "/", "." or ".." pieces).
    static Result<FolderScanRoot> open(const std::string& path, bool resolveLinks,
                                       const base::DirectoryCalls& calls);

    // A new descriptor of the folder below the root (the root again for no components), or
    // an invalid handle.
    base::FileHandle openDirectory(const std::vector<std::string>& components) const;
    // The same for a relative path as a walk records it ("" for the root).
    base::FileHandle openFolder(std::string_view relative) const;

    int descriptor() const { return descriptor_.fd(); }
    const std::string& path() const { return path_; }
    const base::DirectoryCalls& calls() const { return *calls_; }

private:
    FolderScanRoot(base::FileHandle descriptor, std::string path, const base::DirectoryCalls& calls)
        : descriptor_(std::move(descriptor)), path_(std::move(path)), calls_(&calls) {}

    base::FileHandle descriptor_;
    std::string path_;
    const base::DirectoryCalls* calls_;
};

} // namespace gwpp::folder_tools
