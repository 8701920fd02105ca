#pragma once
// The app-wide folder scan and compare service; its jobs come with the desktop tools.

#include "platform/serial_queue.hpp"

namespace gwpp {

class FolderTools {
public:
    platform::SerialQueue queue{"folder-tools"};
};

} // namespace gwpp
