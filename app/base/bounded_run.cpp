#include "base/bounded_run.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp::base {

RunStopper::RunStopper() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RunStopper::~RunStopper() {
    if (fd_ >= 0) ::close(fd_);
}

void RunStopper::stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

bool RunStopper::stopped() const {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

bool BoundedRunEnd::succeeded() const {
    return !timedOut && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// True when the child ended within the time; false on time-out or a stop request.
bool waitForEnd(int pidfd, std::chrono::milliseconds limit, const RunStopper* stopper) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entries[2] = {{pidfd, POLLIN, 0}, {stopper ? stopper->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(entries, stopper ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (entries[0].revents) return true;
        if (stopper && entries[1].revents) return false;
    }
}

} // namespace

Result<BoundedRunEnd> runBounded(ChildLaunch launch, const BoundedRunLimits& limits,
                                 const RunStopper* stopper) {
    launch.ownProcessGroup = true;
    auto started = spawnChild(launch);
    if (!started) return started.failure();
    const pid_t pid = *started;
    // The syscall itself: the C library declares its wrapper without C linkage for C++.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    BoundedRunEnd end;
    const bool stoppedEarly = stopper && stopper->stopped();
    if (pidfd < 0 || (!stoppedEarly && waitForEnd(pidfd, limits.limit, stopper))) {
        end.status = waitForChild(pid);
    } else {
        // The group, not just the pid: whatever the program started must not outlive it.
        ::kill(-pid, SIGTERM);
        waitForEnd(pidfd, limits.grace, nullptr);
        ::kill(-pid, SIGKILL); // members that ignored SIGTERM; the unreaped leader keeps the id

        waitForChild(pid);
        end.timedOut = true;
    }
    if (pidfd >= 0) ::close(pidfd);
    return end;
}

} // namespace gwpp::base
