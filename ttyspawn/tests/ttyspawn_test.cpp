// Runs the built launcher as a real process, on a pseudo-terminal or on pipes, and reads back
// what the started program sees of its session, terminal and signals.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts the launcher with chosen words, descriptors, signal state and folder, then judges its
// exit status, its standard error and what the started program printed. Descriptors have one owner
// each and close themselves, so a failed assertion leaks none. A typical test opens a terminal,
// starts a child on the secondary side, closes its own copy of that side, reads the primary side
// to its end and only then waits. The order matters: an open secondary copy keeps the read from
// ending, and waiting first could block a child whose output has filled the buffer.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

struct Terminal {
    Descriptor primary;
    Descriptor secondary;
};

Terminal open_terminal() {
    int primary = -1;
    int secondary = -1;
    if (openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0) std::abort();
    Terminal terminal;
    terminal.primary.fd = primary;
    terminal.secondary.fd = secondary;
    return terminal;
}

// What the parent of the launcher does to itself before the exec: the state to be undone.
struct ParentState {
    std::vector<int> ignored;
    std::vector<int> blocked;
};

struct Child {
    pid_t pid = -1;
    Descriptor errors; // reading end of the child's standard error
};

// fork and exec, with only async-signal-safe calls between them.
Child start(const std::vector<std::string>& words, int in, int out, const ParentState& parent,
            const fs::path& folder) {
    // exec wants writable, null-terminated words. {"tty", "/bin/true"} becomes the launcher's
    // path, "tty", "/bin/true" and null. The pointers are taken only after the insert, which may
    // move the strings.
    std::vector<std::string> copy = words;
    copy.insert(copy.begin(), TTYSPAWN_PATH);
    std::vector<char*> argv;
    for (auto& word : copy)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int number : parent.blocked)
        sigaddset(&blocked, number);
    // Built before the fork because making a string may allocate, which is not allowed between
    // fork and exec here.
    std::string folder_text = folder.string();

    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        for (int number : parent.ignored)
            signal(number, SIG_IGN);
        // Replaces the whole mask, so signals blocked in the test process itself do not leak into
        // the case.
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        // 90 and 91 mark a failure before the launcher ran; they differ from the 2, 126 and 127
        // that the tests expect from the launcher.
        if (chdir(folder_text.c_str()) != 0) _exit(90);
        dup2(in, 0);
        dup2(out, 1);
        dup2(errors[1], 2);
        // The terminal ends were opened without close-on-exec, so they are closed here by number.
        // The launcher starts with descriptors 0, 1 and 2 only; the copies made by dup2 do not
        // carry the close-on-exec flag.
        close_range(3, ~0U, 0);
        execv(argv[0], argv.data());
        _exit(91);
    }
    // While the test held this writing end, reading the child's errors would never reach the end
    // of the pipe.
    close(errors[1]);
    Child child;
    child.pid = pid;
    child.errors.fd = errors[0];
    return child;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text; // a primary side reports EIO once every secondary is closed
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Returns the raw status, to be taken apart with WIFEXITED, WIFSIGNALED and their companions.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Fields of /proc/<pid>/stat as the started program reads them about itself.
struct ProcessStat {
    long pid = 0;
    long group = 0;
    long session = 0;
    long terminal = 0;
    long foreground = 0;
};

ProcessStat parse_stat(const std::string& text) {
    ProcessStat stat;
    std::istringstream head(text);
    head >> stat.pid;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. "42 (cat) R 7 42 42 34816 42" gives group 42, session
    // 42, terminal 34816 and foreground 42.
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    char state;
    long parent;
    rest >> state >> parent >> stat.group >> stat.session >> stat.terminal >> stat.foreground;
    return stat;
}

// The hexadecimal mask of one line ("SigBlk:", "SigIgn:") of /proc/<pid>/status.
unsigned long long status_mask(const std::string& text, const std::string& key) {
    std::size_t at = text.find(key);
    // A missing line yields a mask with all bits set, so a check for zero fails instead of passing
    // unnoticed.
    if (at == std::string::npos) return ~0ULL;
    return std::strtoull(text.c_str() + at + key.size(), nullptr, 16);
}

unsigned long long bit(int number) {
    // Signal 1 is the lowest bit: SIGINT, number 2, gives mask 2. The 64-bit one keeps shifts up
    // to signal 64 valid.
    return 1ULL << (number - 1);
}

class TtySpawn : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests that overlap in separate folders.
        folder_ = fs::temp_directory_path() /
                  ("ttyspawn-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

struct Usage {
    const char* name;
    std::vector<std::string> words;
    int status;
    // An empty text means that standard error must be empty, not that it goes unchecked.
    std::string errors; // the start of standard error
};

TEST_F(TtySpawn, BadUsageAndFailedExecEndWithTheirStatusAndMessage) {
    // Status 2 is for bad usage, 127 for a program that is not found and 126 for one that cannot
    // be executed. The relative names are resolved in the test folder, where start() changes to;
    // it holds plain.txt but no sh.
    const Usage rows[] = {
        {"no arguments", {}, 2, ""},
        {"mode without program", {"tty"}, 2, ""},
        {"unknown mode", {"shell", "/bin/sh"}, 2, ""},
        {"mode compared by bytes", {"TTY", "/bin/true"}, 2, ""},
        {"missing program", {"pipe", "/no/such/file"}, 127, "/no/such/file: No such file or"},
        {"not executable", {"pipe", "plain.txt"}, 126, "plain.txt: Permission denied"},
        {"no search along PATH", {"pipe", "sh", "-c", "true"}, 127, "sh: No such file or"},
    };
    // No execute bit at all: refused even to root.
    {
        std::FILE* plain = std::fopen((folder_ / "plain.txt").c_str(), "w");
        std::fputs("text\n", plain);
        std::fclose(plain);
    }
    fs::permissions(folder_ / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    for (const Usage& row : rows) {
        SCOPED_TRACE(row.name);
        Descriptor null_in(open("/dev/null", O_RDONLY | O_CLOEXEC));
        Descriptor null_out(open("/dev/null", O_WRONLY | O_CLOEXEC));
        Child child = start(row.words, null_in.fd, null_out.fd, {}, folder_);
        std::string errors = read_all(child.errors.fd);
        int status = wait_status(child.pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.status);
        if (row.errors.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the rest of the message is left open.
            EXPECT_EQ(errors.rfind(row.errors, 0), 0u) << errors;
        }
    }
}

TEST_F(TtySpawn, TtyModeGivesASessionWithTheTerminalInTheForeground) {
    Terminal terminal = open_terminal();
    struct stat device;
    // The device number is taken now, because the secondary side is closed before the comparison.
    ASSERT_EQ(fstat(terminal.secondary.fd, &device), 0);
    Child child = start({"tty", "/bin/cat", "/proc/self/stat"}, terminal.secondary.fd,
                        terminal.secondary.fd, {}, folder_);
    terminal.secondary.reset();
    std::string output = read_all(terminal.primary.fd);
    int status = wait_status(child.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_all(child.errors.fd);

    ProcessStat stat = parse_stat(output);
    EXPECT_EQ(stat.pid, child.pid); // the launcher became the program
    EXPECT_EQ(stat.session, stat.pid);
    EXPECT_EQ(stat.group, stat.pid);
    EXPECT_EQ(stat.foreground, stat.pid);
    // The stat field packs the device number: the major sits in bits 8 to 19, the low 8 bits of
    // the minor at the bottom and its higher bits from bit 20 up. 34816 is 0x8800, so major 136
    // and minor 0; 0x10882c has the same major and minor 0x12c, or 300.
    unsigned terminal_major = (static_cast<unsigned long>(stat.terminal) >> 8) & 0xfff;
    unsigned terminal_minor = (static_cast<unsigned long>(stat.terminal) & 0xff) |
                              ((static_cast<unsigned long>(stat.terminal) >> 12) & 0xfff00);
    EXPECT_EQ(terminal_major, major(device.st_rdev));
    EXPECT_EQ(terminal_minor, minor(device.st_rdev));
}

TEST_F(TtySpawn, PipeModeGivesASessionAndTakesNoTerminal) {
    Terminal terminal = open_terminal();
    // Standard input is a terminal here as well, so the missing controlling terminal comes from
    // the mode and not from the descriptors.
    Child child = start({"pipe", "/bin/cat", "/proc/self/stat"}, terminal.secondary.fd,
                        terminal.secondary.fd, {}, folder_);
    terminal.secondary.reset();
    std::string output = read_all(terminal.primary.fd);
    int status = wait_status(child.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_all(child.errors.fd);

    ProcessStat stat = parse_stat(output);
    EXPECT_EQ(stat.pid, child.pid);
    EXPECT_EQ(stat.session, stat.pid);
    EXPECT_EQ(stat.group, stat.pid);
    EXPECT_EQ(stat.terminal, 0);
    EXPECT_EQ(stat.foreground, -1);
}

TEST_F(TtySpawn, IgnoredSignalsAndTheBlockedMaskOfTheParentAreReset) {
    // The first list is ignored, the second blocked; SIGINT and SIGTERM are in both, so both kinds
    // of reset are tried on the same signal.
    ParentState parent{{SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU},
                       {SIGINT, SIGTERM, SIGUSR1, SIGCHLD}};
    for (const char* mode : {"tty", "pipe"}) {
        SCOPED_TRACE(mode);
        Terminal terminal = open_terminal();
        Child child = start({mode, "/bin/cat", "/proc/self/status"}, terminal.secondary.fd,
                            terminal.secondary.fd, parent, folder_);
        terminal.secondary.reset();
        std::string output = read_all(terminal.primary.fd);
        int status = wait_status(child.pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_all(child.errors.fd);

        EXPECT_EQ(status_mask(output, "SigBlk:"), 0u);
        unsigned long long ignored = status_mask(output, "SigIgn:");
        // Only the signals set by this test are checked, since others may already be ignored in
        // the environment the tests run in.
        for (int number : parent.ignored)
            EXPECT_EQ(ignored & bit(number), 0u) << number;
    }
}

TEST_F(TtySpawn, ControlCOnTheTerminalReachesTheProgramThatTheParentShieldedFromIt) {
    Terminal terminal = open_terminal();
    ParentState parent{{SIGINT}, {SIGINT}};
    // The shell's exec keeps the process id, so the status collected later is that of sleep
    // itself. The word "ready" shows that the launcher has finished its setup.
    Child child = start({"tty", "/bin/sh", "-c", "echo ready; exec /bin/sleep 30"},
                        terminal.secondary.fd, terminal.secondary.fd, parent, folder_);
    terminal.secondary.reset();

    std::string seen;
    char buffer[256];
    while (seen.find("ready") == std::string::npos) {
        ssize_t n = read(terminal.primary.fd, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(seen.find("ready"), std::string::npos) << read_all(child.errors.fd);
    // Byte 3 is the terminal's default interrupt character. Written to the primary side it counts
    // as typed, and the terminal sends SIGINT to its foreground process group.
    ASSERT_EQ(write(terminal.primary.fd, "\x03", 1), 1);

    // The program should end at once; a stuck one is killed so the test cannot hang.
    int status = 0;
    pollfd none{};
    // Polling no descriptors is just a 10 millisecond sleep, so 500 tries give the program about 5
    // seconds.
    for (int tries = 0; tries < 500 && waitpid(child.pid, &status, WNOHANG) == 0; ++tries)
        poll(&none, 0, 10);
    // If the loop has already collected the child, this call returns -1 and the status from the
    // loop stands. Only 0, a child still running, leads to the kill.
    if (waitpid(child.pid, &status, WNOHANG) == 0) {
        kill(child.pid, SIGKILL);
        status = wait_status(child.pid);
        FAIL() << "Control-C did not end the program";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST_F(TtySpawn, TtyModeRefusesATerminalItCannotTake) {
    // Not a terminal at all.
    {
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        Descriptor read_end(in[0]);
        Descriptor write_end(in[1]);
        Child child = start({"tty", "/bin/true"}, read_end.fd, write_end.fd, {}, folder_);
        std::string errors = read_all(child.errors.fd);
        int status = wait_status(child.pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 126);
        // Status 126 also stands for a program that cannot be executed, so the message is needed
        // to show that taking the terminal was what failed.
        EXPECT_EQ(errors.rfind("TIOCSCTTY: ", 0), 0u) << errors;
    }
    // The controlling terminal of another session, never stolen.
    {
        Terminal terminal = open_terminal();
        Child holder = start({"tty", "/bin/sh", "-c", "echo ready; exec /bin/sleep 30"},
                             terminal.secondary.fd, terminal.secondary.fd, {}, folder_);
        std::string seen;
        char buffer[256];
        // Waiting for "ready" makes sure that the holder owns the terminal before the second
        // launcher tries to take it. The test keeps its secondary side open because that second
        // start needs it.
        while (seen.find("ready") == std::string::npos) {
            ssize_t n = read(terminal.primary.fd, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        Child second =
            start({"tty", "/bin/true"}, terminal.secondary.fd, terminal.secondary.fd, {}, folder_);
        std::string errors = read_all(second.errors.fd);
        int status = wait_status(second.pid);
        // The holder is ended and collected before the assertions, since a failed one returns at
        // once and would leave it sleeping.
        kill(holder.pid, SIGKILL);
        wait_status(holder.pid);
        ASSERT_NE(seen.find("ready"), std::string::npos);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 126);
        EXPECT_EQ(errors.rfind("TIOCSCTTY: ", 0), 0u) << errors;
    }
}

} // namespace
