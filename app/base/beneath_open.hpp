#pragma once
// Opening below an open folder without ever following a symbolic link or leaving the folder:
// one openat2 call confined beneath it, else one openat per component with O_NOFOLLOW.

#include "base/directory_calls.hpp"
#include "base/file_reading.hpp"

#include <string>
#include <vector>

namespace gwpp::base {

int folderFlags();
// Read-only, non-blocking (a FIFO swapped in never waits), no final link, close on exec.
int fileFlags();

// The folder reached through `components` below `folder` (itself again when there are none),
// as a new descriptor, or an invalid handle with errno set. `folder` stays open.
FileHandle openFolderBeneath(const DirectoryCalls& calls, int folder,
                             const std::vector<std::string>& components);

// The same walk done one component at a time, for kernels or paths openat2 refuses.
FileHandle openFolderByComponents(const DirectoryCalls& calls, int folder,
                                  const std::vector<std::string>& components);

} // namespace gwpp::base
