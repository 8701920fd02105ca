#pragma once
// The window's process runner; started processes go through the session launcher.

#include "platform/serial_queue.hpp"

#include <memory>
#include <string>

namespace gwpp {

class CodingProcesses {
public:
    explicit CodingProcesses(std::string sessionLauncher) : launcher_(std::move(sessionLauncher)) {}
    const std::string& sessionLauncher() const { return launcher_; }
    // The runner's own queue: its sessions are served there, one request at a time.
    platform::SerialQueue& queue() { return *queue_; }

private:
    std::string launcher_;
    std::unique_ptr<platform::SerialQueue> queue_ =
        std::make_unique<platform::SerialQueue>("coding-processes");
};

} // namespace gwpp
