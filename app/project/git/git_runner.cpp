/*
 * Starts git as a child process and collects its standard output under a time limit and a size
 * cap. The constructor fixes the base environment; run adds the call's own pairs and arguments,
 * launches the child with a pipe, then alternates between checking the deadline, waiting for data
 * and reading it. Passing the limit or the cap sends the child a SIGTERM, and the child is reaped
 * before a result is returned or a read error thrown. outputLine then turns a successful result
 * into text.
 */
#include "project/git/git_runner.hpp"

#include "base/child_process.hpp"
#include "bridge/documents/text_codecs.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp::git {

namespace {

constexpr const char* allowed_environment[] = {"HOME", "XDG_CONFIG_HOME", "TMPDIR",
                                               "DEVELOPER_DIR"};

constexpr std::pair<const char*, const char*> fixed_environment[] = {
    {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
    {"LC_ALL", "C"},
    {"GIT_OPTIONAL_LOCKS", "0"},
    {"GIT_TERMINAL_PROMPT", "0"},
    {"GIT_NO_LAZY_FETCH", "1"},
    {"GIT_ALLOW_PROTOCOL", ""},
};

constexpr std::size_t chunk_size = 32768;

// Keeps one entry per name: a later value replaces the earlier one in place. This gives the fixed
// pairs precedence over inherited ones, and a call's extra pairs precedence over both.
void setPair(std::vector<EnvironmentPair>& list, const std::string& name,
             const std::string& value) {
    for (auto& pair : list)
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    list.emplace_back(name, value);
}

// Closes its descriptor once, at reset or at the end of scope. Copying one would close the same
// number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

[[noreturn]] void throwSystem(int error) {
    throw std::runtime_error(std::strerror(error));
}

} // namespace

Runner::Runner(RunnerSettings settings, const std::vector<std::string>& inherited)
    : settings_(std::move(settings)) {
    for (const char* name : allowed_environment) {
        const std::string prefix = std::string(name) + "=";
        for (const auto& entry : inherited)
            if (entry.starts_with(prefix)) setPair(base_, name, entry.substr(prefix.size()));
    }
    for (const auto& [name, value] : fixed_environment)
        setPair(base_, name, value);
}

std::vector<std::string> Runner::argumentList(const std::string& root,
                                              const std::vector<std::string>& arguments) const {
    // The list starts with the program itself as argv[0]. The prefix comes before the caller's
    // arguments because git takes these options only ahead of the subcommand.
    std::vector<std::string> argv = {
        settings_.program,         "--no-pager", "-C", root, "-c", "core.fsmonitor=false", "-c",
        "core.hooksPath=/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::vector<std::string> Runner::environment(const std::vector<EnvironmentPair>& extra) const {
    auto pairs = base_;
    for (const auto& [name, value] : extra)
        setPair(pairs, name, value);
    std::vector<std::string> list;
    list.reserve(pairs.size());
    for (const auto& [name, value] : pairs)
        list.push_back(name + "=" + value);
    return list;
}

RunResult Runner::run(const std::string& root, const std::vector<std::string>& arguments,
                      std::size_t outputCap, const std::vector<EnvironmentPair>& extra) const {
    Descriptor null;
    null.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null.fd < 0) throwSystem(errno);
    auto pipe = base::makePipe();
    if (!pipe) throw std::runtime_error(pipe.failure().message);
    Descriptor readEnd{pipe.value().read};
    Descriptor writeEnd{pipe.value().write};

    base::ChildLaunch launch;
    launch.program = settings_.program;
    launch.arguments = argumentList(root, arguments);
    launch.environment = environment(extra);
    // Standard input, output and error in that order: nothing to read, the pipe, and error text
    // discarded.
    launch.descriptors = {null.fd, writeEnd.fd, null.fd};
    auto spawned = base::spawnChild(launch);
    if (!spawned) throw std::runtime_error(spawned.failure().message);
    const pid_t pid = spawned.value();
    // While the parent holds a write end, read cannot report the end of output, so its copy is
    // closed as soon as the child has its own.
    writeEnd.reset();
    null.reset();

    // The child is reaped only after any signal to it, so its pid cannot have been reused.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings_.limitSeconds));
    bool terminated = false;
    auto terminate = [&] {
        if (!terminated) ::kill(pid, SIGTERM);
        terminated = true;
    };

    RunResult result;
    std::string chunk(chunk_size, '\0');
    int readError = 0;
    while (true) {
        if (!terminated) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                terminate();
                continue;
            }
            pollfd ready{readEnd.fd, POLLIN, 0};
            // left is cut down to whole milliseconds, so one is added to keep poll from waking
            // just before the deadline: 1.9 ms left gives 1, and poll waits 2.
            const int polled = ::poll(&ready, 1, static_cast<int>(left) + 1);
            if (polled < 0 && errno != EINTR) {
                readError = errno;
                break;
            }
            // After a timeout or an interrupted poll the loop goes back to the deadline check.
            // Once terminated, it skips poll and reads on until the pipe closes, so output already
            // written is kept.
            if (polled <= 0) continue;
        }
        const ssize_t got = ::read(readEnd.fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            readError = errno;
            break;
        }
        if (got == 0) break;
        // data does not grow past the cap, so this cannot wrap below zero. Output of exactly the
        // cap leaves room 0 and the next read finds the end; a further byte exceeds the room and
        // sets tooLarge.
        const std::size_t room = outputCap - result.data.size();
        const auto count = static_cast<std::size_t>(got);
        result.data.append(chunk, 0, std::min(room, count));
        if (count > room) {
            result.tooLarge = true;
            break;
        }
    }
    if (readError != 0 || result.tooLarge) terminate();
    // Closed before waiting, so a git still writing meets a broken pipe instead of a full one.
    readEnd.reset();
    const int status = base::waitForChild(pid);
    // Thrown only now, after the wait, so a read error leaves no zombie process behind.
    if (readError != 0) throwSystem(readError);
    if (WIFSIGNALED(status)) {
        result.status = WTERMSIG(status);
        // A signal after the cap was passed is put down to the runner's own stop and reported
        // through tooLarge alone.
        result.signalled = !result.tooLarge;
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else {
        result.status = status;
    }
    return result;
}

std::optional<std::string> outputLine(const RunResult& result) {
    if (result.status != 0 || result.tooLarge || result.data.empty() || result.data.back() != '\n')
        return std::nullopt;
    std::string line = result.data.substr(0, result.data.size() - 1);
    if (!documents::codecs::isValidUtf8(line)) return std::nullopt;
    return line;
}

} // namespace gwpp::git
