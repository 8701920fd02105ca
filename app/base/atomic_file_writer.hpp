#pragma once
// The one way the application writes a file: a 0600 temp file created beside the target,
// written, flushed to disk and renamed over it, so a reader sees the old file or the new one,
// never a part.

#include "base/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace gwpp::base {

enum class WriteStep { create, write, sync, rename };

struct WriteOptions {
    // Mode of the written file; else a replaced file keeps its own, a new one gets 0666 - umask.
    std::optional<mode_t> mode;
    // A symbolic link at the path is written through (its target replaced, the link kept).
    bool followSymlink = true;
    // Refuse to replace an existing file (rename without replacing).
    bool exclusive = false;
    // Tests make a step fail with the returned errno (0 lets it run).
    std::function<int(WriteStep)> injectFailure;
    // Tests stand in for write(2), and choose the random part of temp names.
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<std::string()> randomPart;
};

// The path written: the link's target when a link was followed.
Result<std::string> writeFileAtomically(const std::string& path, std::string_view bytes,
                                        const WriteOptions& options = {});

// Follows symbolic links of the last path component only (at most 40), even to a missing target.
std::string resolveFinalSymlinks(const std::string& path);

} // namespace gwpp::base
