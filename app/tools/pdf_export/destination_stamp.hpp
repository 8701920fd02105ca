#pragma once
// The state of the chosen PDF's path, taken without following a link, and the commit that
// puts the rendered file there only while that state holds.

#include "base/result.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace gwpp::pdf_export {

struct Stamp {
    std::string revision; // device, inode, size and both times: the seven values compared
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

// Nothing when nothing is there; destinationChanged for what is not a regular file.
Result<std::optional<Stamp>> destinationStamp(const std::string& path);

// Moves rendered to destination when it was absent and still is (never over a file made
// meanwhile), replaces it when it is unchanged, else destinationChanged.
Result<Done> commit(const std::string& destination, const std::optional<Stamp>& chosen,
                    const std::string& rendered);

// The mode of a new file: 0666 without the process's umask.
mode_t newFileMode();

} // namespace gwpp::pdf_export
