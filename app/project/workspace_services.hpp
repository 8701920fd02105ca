#pragma once
// The window's project and document services. Only their creation exists so far; the
// services themselves come with the project services.

#include "platform/serial_queue.hpp"

namespace gwpp {

class WorkspaceServices {
public:
    // The one workspace queue shared by every window.
    static platform::SerialQueue& queue() {
        static platform::SerialQueue shared("workspace");
        return shared;
    }
};

} // namespace gwpp
