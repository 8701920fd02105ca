#pragma once
// The window's process runner; started processes go through the session launcher.

#include <string>

namespace gwpp {

class CodingProcesses {
public:
    explicit CodingProcesses(std::string sessionLauncher) : launcher_(std::move(sessionLauncher)) {}
    const std::string& sessionLauncher() const { return launcher_; }

private:
    std::string launcher_;
};

} // namespace gwpp
