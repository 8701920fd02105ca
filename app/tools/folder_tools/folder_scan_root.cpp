/*
 * Opens scan roots and the folders below them as descriptors, and checks and splits the paths for
 * that. A root goes through text checks and an optional link resolution, then is opened piece by
 * piece from "/". Later folder opens start from the root's descriptor, so they don't look up its
 * path again.
 */
#include "tools/folder_tools/folder_scan_root.hpp"

#include "base/beneath_open.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>

namespace gwpp::folder_tools {

std::string FolderFile::path() const {
    // A file directly in the root has an empty folder and gets no leading slash.
    if (folder->empty()) return name;
    std::string joined;
    joined.reserve(folder->size() + 1 + name.size());
    joined.append(*folder).append(1, '/').append(name);
    return joined;
}

// The strict split: "a/b" gives two pieces, while "", "/a", "a//b", "a/" and "a/../b" are all
// errors.
Result<std::vector<std::string>> pathComponents(std::string_view path) {
    std::vector<std::string> pieces;
    if (path.find('\0') != std::string_view::npos) return folderError(FolderToolError::invalidPath);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const auto piece =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return folderError(FolderToolError::invalidPath);
        pieces.emplace_back(piece);
        if (slash == std::string_view::npos) return pieces;
        start = slash + 1;
    }
}

// The lenient split skips empty pieces: "/a//b/" gives "a" and "b", and "/" gives none.
static std::vector<std::string> nonEmptyPieces(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) pieces.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

Result<FolderScanRoot> FolderScanRoot::open(const std::string& given, bool resolveLinks,
                                            const base::DirectoryCalls& calls) {
    if (given.empty() || given.front() != '/' || given.find('\0') != std::string::npos)
        return folderError(FolderToolError::invalidPath);
    std::string path = given;
    if (resolveLinks) {
        // With a null buffer realpath allocates the result itself, so it has to be released with
        // free.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(given.c_str(), nullptr),
                                                             &std::free);
        if (!resolved) return folderError(FolderToolError::inaccessible, given);
        path = resolved.get();
        // Resolving can bring in names that the given text didn't contain, and the comparison puts
        // this path into JSON, which needs UTF-8.
        if (!documents::codecs::isValidUtf8(path)) return folderError(FolderToolError::invalidPath);
    } else if (given != "/" && !pathComponents(std::string_view(given).substr(1))) {
        return folderError(FolderToolError::invalidPath);
    }
    base::FileHandle top(calls.openAt(AT_FDCWD, "/", base::folderFlags()));
    if (top.fd() < 0) return folderError(FolderToolError::inaccessible, path);
    const auto pieces = nonEmptyPieces(path);
    // For "/" there is nothing to descend into, so the top handle itself becomes the root.
    if (pieces.empty()) return FolderScanRoot(std::move(top), path, calls);
    base::FileHandle folder = base::openFolderBeneath(calls, top.fd(), pieces);
    if (folder.fd() < 0) return folderError(FolderToolError::inaccessible, path);
    return FolderScanRoot(std::move(folder), path, calls);
}

base::FileHandle FolderScanRoot::openDirectory(const std::vector<std::string>& components) const {
    return base::openFolderBeneath(*calls_, descriptor_.fd(), components);
}

base::FileHandle FolderScanRoot::openFolder(std::string_view relative) const {
    return openDirectory(nonEmptyPieces(relative));
}

} // namespace gwpp::folder_tools
