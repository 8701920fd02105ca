#pragma once
// Running one program with a hard time limit. The program gets its own process group, so a
// time-out stops everything it started: SIGTERM to the group, a grace period, then SIGKILL.

#include "base/child_process.hpp"
#include "base/result.hpp"

#include <chrono>

namespace gwpp::base {

// Lets another thread cut a run short (quitting); a stopped run ends like a time-out.
class RunStopper {
public:
    RunStopper();
    ~RunStopper();
    RunStopper(const RunStopper&) = delete;
    RunStopper& operator=(const RunStopper&) = delete;

    void stop(); // any thread; every later run ends at once
    bool stopped() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct BoundedRunLimits {
    std::chrono::milliseconds limit;
    std::chrono::milliseconds grace{2000};
};

struct BoundedRunEnd {
    bool timedOut = false;
    int status = -1; // the raw wait status when the program ended in time
    bool succeeded() const;
};

// The launch's ownProcessGroup is set here. A start failure is the system's error.
Result<BoundedRunEnd> runBounded(ChildLaunch launch, const BoundedRunLimits& limits,
                                 const RunStopper* stopper = nullptr);

} // namespace gwpp::base
