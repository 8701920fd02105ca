/*
 * Starts child programs through posix_spawn and holds what goes with that: waiting, the inherited
 * environment, pipes and the SIGPIPE setting. A launch first moves clashing descriptors out of the
 * way, then queues the actions the child performs before the program runs, then sets signals and
 * process group. Failures come back as values carrying errno.
 */
#include "base/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gwpp::base {

namespace {

// Signals a parent may ignore or catch that a fresh program expects at their defaults.
constexpr int default_signals[] = {SIGPIPE, SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                   SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP,
                                   SIGTTIN, SIGTTOU, SIGXFSZ, SIGXCPU, SIGWINCH};

Failure systemFailure(int error) {
    return Failure{std::strerror(error), "POSIX", error};
}

// The pointers borrow from `texts`, which must stay alive and unchanged while the list is used.
// The closing null is how exec finds the end.
std::vector<char*> cStrings(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

// Releases the spawn objects on every path.
struct SpawnObjects {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnObjects() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnObjects() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// A source descriptor below 3 would be overwritten by an earlier dup2 onto 0-2: move it up.
struct LiftedDescriptors {
    std::array<int, 3> fds{};
    // Holds only the copies made here; the caller's own descriptors are never closed.
    std::vector<int> owned;
    ~LiftedDescriptors() {
        for (int fd : owned)
            ::close(fd);
    }
};

Result<Done> liftLowDescriptors(const std::array<int, 3>& given, LiftedDescriptors& lifted) {
    for (std::size_t i = 0; i < given.size(); ++i) {
        lifted.fds[i] = given[i];
        // With {1, 0, 2}, dup2(1, 0) would destroy descriptor 0 before it could be copied to 1, so
        // both are lifted to 3 or above. Descriptor 2 is already in place and stays.
        if (given[i] >= 0 && given[i] < 3 && given[i] != static_cast<int>(i)) {
            const int copy = ::fcntl(given[i], F_DUPFD_CLOEXEC, 3);
            if (copy < 0) return systemFailure(errno);
            lifted.owned.push_back(copy);
            lifted.fds[i] = copy;
        }
    }
    return Done{};
}

} // namespace

Result<pid_t> spawnChild(const ChildLaunch& launch) {
    SpawnObjects spawn;
    LiftedDescriptors lifted;
    if (auto moved = liftLowDescriptors(launch.descriptors, lifted); !moved) return moved.failure();
    for (int target = 0; target < 3; ++target) {
        // dup2 onto itself clears close-on-exec, as POSIX asks of this action.
        if (int error =
                posix_spawn_file_actions_adddup2(&spawn.actions, lifted.fds[target], target))
            return systemFailure(error);
    }
    // Actions run in the order they were added, so this must follow the dup2 actions: their
    // sources may be 3 or higher.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3))
        return systemFailure(error);
    if (launch.workingFolder) {
        if (int error =
                posix_spawn_file_actions_addchdir_np(&spawn.actions, launch.workingFolder->c_str()))
            return systemFailure(error);
    }

    // An ignored signal stays ignored across exec. Without this reset a child would inherit the
    // SIG_IGN that ignoreBrokenPipes sets.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : default_signals)
        sigaddset(&defaults, signal);
    sigset_t empty;
    sigemptyset(&empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (launch.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child's pid its group id, which is what lets runBounded signal the
        // whole group with kill(-pid).
        posix_spawnattr_setpgroup(&spawn.attributes, 0);
    }
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setsigmask(&spawn.attributes, &empty);
    // The attributes set above count only when their flag is set here.
    posix_spawnattr_setflags(&spawn.attributes, flags);

    auto argv = cStrings(launch.arguments);
    auto envp = cStrings(launch.environment);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the program is never looked up on PATH.
    if (int error = posix_spawn(&pid, launch.program.c_str(), &spawn.actions, &spawn.attributes,
                                argv.data(), envp.data()))
        return systemFailure(error);
    return pid;
}

// Waiting also reaps the child, after which the system may reuse the pid: signal it before this
// call, not after.
int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> list;
    for (char** entry = environ; entry && *entry; ++entry)
        list.emplace_back(*entry);
    return list;
}

Result<Pipe> makePipe() {
    int ends[2];
    // pipe2 sets close-on-exec as it creates the ends, so a child started by another thread in
    // between cannot inherit them.
    if (::pipe2(ends, O_CLOEXEC) != 0) return systemFailure(errno);
    return Pipe{ends[0], ends[1]};
}

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace gwpp::base
