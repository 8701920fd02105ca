#pragma once
// Reopening a file the walk recorded, only with proof that it is still that very file: its
// stamp is checked before the body runs, and after it through the descriptor and the name.

#include "tools/folder_tools/folder_scan_root.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace gwpp::folder_tools {

// Reads go in chunks of this many bytes: memory does not grow with file sizes, and eight
// workers' buffers stay small.
inline constexpr std::size_t chunk_bytes = 65'536;
// The bytes sampled at each end of a file before it is read whole.
inline constexpr std::size_t sample_bytes = 4'096;

struct OpenedScan {
    base::FileHandle heldParent; // when the open went through the path; else borrowed
    int parent = -1;
    base::FileHandle file;
    std::string name; // the last component, for the check through the name
    base::FolderFileStamp stamp;
};

// Opens path below the root; inaccessible, or changed when the revision differs.
Result<OpenedScan> openScanned(const FolderScanRoot& root, const std::string& path,
                               const std::string& revision);
// The same for name in a folder below the root that the caller opened (for a run of files in
// one folder) and keeps open until the checks after the body are done.
Result<OpenedScan> openScannedIn(const FolderScanRoot& root, int parent, const std::string& name,
                                 const std::string& path, const std::string& revision);
// After the body: changed unless both the descriptor and the name still show the same stamp.
std::optional<Failure> confirmUnchanged(const FolderScanRoot& root, const OpenedScan& opened,
                                        const std::string& path);

// Runs body(fd, size) on a file just opened, then confirms it did not change meanwhile; the
// body's error passes on unchanged.
template <typename T, typename Body>
Result<T> withOpened(const FolderScanRoot& root, Result<OpenedScan> opened, const std::string& path,
                     Body&& body) {
    if (!opened) return opened.failure();
    Result<T> outcome = body(opened->file.fd(), opened->stamp.size);
    if (!outcome) return outcome;
    if (auto changed = confirmUnchanged(root, *opened, path)) return *changed;
    return outcome;
}

// The same on the scanned file at path.
template <typename T, typename Body>
Result<T> withScanned(const FolderScanRoot& root, const std::string& path,
                      const std::string& revision, Body&& body) {
    return withOpened<T>(root, openScanned(root, path, revision), path, body);
}

// The same in a folder the caller opened.
template <typename T, typename Body>
Result<T> withScannedIn(const FolderScanRoot& root, int parent, const std::string& name,
                        const std::string& path, const std::string& revision, Body&& body) {
    return withOpened<T>(root, openScannedIn(root, parent, name, path, revision), path, body);
}

// Re-checks a file without reading it.
std::optional<Failure> checkScannedFile(const FolderScanRoot& root, const std::string& path,
                                        const std::string& revision);

// Exactly count bytes into `into`; changed when the file ends first, else the read's error.
std::optional<Failure> readChunk(int fd, std::size_t count, const std::string& path, char* into);

} // namespace gwpp::folder_tools
