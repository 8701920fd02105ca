#pragma once
// Reading a folder tree without ever following a symbolic link below its root: every open is
// relative to an open folder, one name at a time, with no-follow flags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::security_audit {

enum class EntryKind { link, directory, regular, other };

struct FolderEntry {
    std::string name; // raw bytes
    EntryKind kind = EntryKind::other;
};

// An open folder descriptor; the root itself may be reached through links.
class FolderHandle {
public:
    static std::optional<FolderHandle> open_root(const std::string& path);

    FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    // The folder reached by a relative path ("a/b"; empty for this folder), never by a link.
    std::optional<FolderHandle> open_beneath(std::string_view relative) const;

    // Empty when the folder cannot be listed. The listing shares this descriptor's position:
    // one listing of a handle at a time (lookups and opens may run on any thread).
    std::vector<FolderEntry> entries() const;

    // Size of a regular file directly inside; none when its metadata cannot be read.
    std::optional<std::uint64_t> file_size(const std::string& name) const;

    // The content of a regular file at a relative path, as large as it was when opened; none
    // when it is not a regular file, cannot be read, or is larger than `limit` bytes.
    std::optional<std::string> read_file(std::string_view relative,
                                         std::uint64_t limit = UINT64_MAX) const;

private:
    explicit FolderHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Appends a name to a relative path with "/".
std::string join_relative(const std::string& parent, std::string_view name);

} // namespace gwpp::security_audit
