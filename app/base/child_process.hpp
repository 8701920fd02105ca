#pragma once
// Starting a child program: posix_spawn with an argument list and an explicit environment, no
// shell and no PATH search. The child gets exactly the three descriptors it is given, the
// default handling of the usual signals and an empty signal mask.

#include "base/result.hpp"

#include <array>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace gwpp::base {

struct ChildLaunch {
    std::string program;                // absolute path, run as it is
    std::vector<std::string> arguments; // argv, argv[0] included
    std::vector<std::string> environment;
    // Descriptors the child sees as 0, 1 and 2; every other descriptor is closed in it.
    std::array<int, 3> descriptors{0, 1, 2};
    std::optional<std::string> workingFolder;
    bool ownProcessGroup = false;
};

// The child's pid, or the reason it could not be started (domain "POSIX", errno).
Result<pid_t> spawnChild(const ChildLaunch& launch);

// Waits for the child to end; the raw wait status (-1 when it cannot be waited for).
int waitForChild(pid_t pid);

// The application's own environment, as a child inherits it.
std::vector<std::string> inheritedEnvironment();

struct Pipe {
    int read = -1;
    int write = -1;
};

// Both ends close-on-exec, so no other child ever inherits one.
Result<Pipe> makePipe();

// Once at start-up: a write to a closed pipe is an error to handle, not the end of the app.
void ignoreBrokenPipes();

} // namespace gwpp::base
