#pragma once
// The desktop's file manager: its Trash, and showing an item in a file-viewer window.

#include "base/result.hpp"

#include <optional>
#include <string>

namespace gwpp::platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Moves the item (a link itself, not its target) to the user's Trash. The item's place in
    // the Trash when known. Safe from any thread.
    virtual Result<std::optional<std::string>> moveToTrash(const std::string& path) = 0;
    // Shows the item selected in a file-viewer window; main thread.
    virtual void reveal(const std::string& path) = 0;
};

} // namespace gwpp::platform
