#include "base/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp::base {
namespace {

std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

struct Ran {
    int status;
    std::string output;
};

// Runs /bin/sh -c script with its output on a pipe.
Ran run(const std::string& script, ChildLaunch launch = {}) {
    auto pipe = makePipe();
    EXPECT_TRUE(pipe.ok());
    launch.program = "/bin/sh";
    launch.arguments = {"sh", "-c", script};
    launch.descriptors = {0, pipe->write, 2};
    auto pid = spawnChild(launch);
    ::close(pipe->write);
    EXPECT_TRUE(pid.ok()) << (pid ? "" : pid.error());
    Ran ran{-1, readAll(pipe->read)};
    ::close(pipe->read);
    if (pid) ran.status = waitForChild(*pid);
    return ran;
}

TEST(ChildProcess, PipesAreCloseOnExec) {
    auto pipe = makePipe();
    ASSERT_TRUE(pipe.ok());
    EXPECT_TRUE(::fcntl(pipe->read, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(pipe->write, F_GETFD) & FD_CLOEXEC);
    ::close(pipe->read);
    ::close(pipe->write);
}

TEST(ChildProcess, NoShellNoPathSearchExplicitEnvironment) {
    ChildLaunch launch;
    launch.environment = {"ONLY=this", "PATH=/nowhere"};
    EXPECT_EQ(run("echo \"$ONLY:$PATH\"", launch).output, "this:/nowhere\n");

    ChildLaunch bare;
    bare.program = "sh"; // a bare name is not looked up on PATH
    bare.arguments = {"sh"};
    auto pid = spawnChild(bare);
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.failure().code, ENOENT);
}

TEST(ChildProcess, SignalsAtDefaultMaskEmptyFolderAndGroup) {
    // The parent ignores SIGPIPE and blocks SIGINT; the child must see neither.
    ignoreBrokenPipes();
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    ChildLaunch launch;
    launch.workingFolder = "/tmp";
    launch.ownProcessGroup = true;
    const auto ran = run("grep -E '^(SigBlk|SigIgn)' /proc/self/status; pwd; "
                         "ps -o pgid= -p $$ | tr -d ' '; echo $$",
                         launch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_NE(ran.output.find("SigBlk:\t0000000000000000\n"), std::string::npos) << ran.output;
    // Of the standard signals (1-31) none is ignored; real-time ones are not ours to reset.
    const auto ignored = ran.output.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    EXPECT_EQ(std::stoull(ran.output.substr(ignored + 8, 16), nullptr, 16) & 0x7fffffffu, 0u)
        << ran.output;
    EXPECT_NE(ran.output.find("\n/tmp\n"), std::string::npos) << ran.output;
    // Its own group: the group id is its own pid.
    const auto tail = ran.output.substr(ran.output.find("/tmp\n") + 5);
    const auto cut = tail.find('\n');
    EXPECT_EQ(tail.substr(0, cut), tail.substr(cut + 1, tail.size() - cut - 2)) << ran.output;
    EXPECT_TRUE(WIFEXITED(ran.status));
}

TEST(ChildProcess, OnlyTheThreeDescriptorsReachTheChild) {
    const int opened = ::open("/dev/null", O_RDONLY);
    const int leaky = ::fcntl(opened, F_DUPFD, 100); // deliberately not close-on-exec
    ::close(opened);
    ASSERT_GE(leaky, 100);
    const auto ran = run("cd /proc/self/fd && for f in *; do echo $f; done");
    ::close(leaky);
    // The only extra entry the shell can see is its own open folder, never one of ours.
    EXPECT_EQ(ran.output.substr(0, 6), "0\n1\n2\n");
    EXPECT_EQ(ran.output.find("\n" + std::to_string(leaky) + "\n"), std::string::npos)
        << ran.output;
}

TEST(ChildProcess, DescriptorsBelowThreeAreMovedNotClobbered) {
    // Output and error swapped: each dup2 must read the original, not an earlier target.
    auto pipe = makePipe();
    ASSERT_TRUE(pipe.ok());
    const int savedOut = ::dup(1);
    ::dup2(pipe->write, 1);
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"sh", "-c", "echo to-stderr >&2"};
    launch.descriptors = {0, 2, 1};
    auto pid = spawnChild(launch);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(pipe->write);
    ASSERT_TRUE(pid.ok());
    EXPECT_EQ(readAll(pipe->read), "to-stderr\n");
    ::close(pipe->read);
    waitForChild(*pid);
}

} // namespace
} // namespace gwpp::base
