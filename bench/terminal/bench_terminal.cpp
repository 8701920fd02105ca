// The process runner as the page drives it (start, then polls on its queue, one at a time,
// each answer's Base64 decoded) against util-linux script and a plain shell pipe, same run:
// throughput of `seq 1 10000000` on a terminal, `yes | head -c 500M` on a pipe session, the
// memory a session costs, and the keystroke round trip through `stty raw -echo; cat`.
// Usage: bench_terminal TTYSPAWN [RUNS] [ROUNDS]

#include "base/base64_decode.hpp"
#include "base/child_process.hpp"
#include "bridge/data_url.hpp"
#include "project/coding_processes.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Times our runner and a peer program on the same work and prints medians with the ratio of ours
// to the peer, so a ratio below 1 means ours was faster; the memory figure alone has no peer. One
// Runner serves all four measurements, and each drains its sessions before returning, so none is
// still running when the next begins. Requests go through Runner::run, which waits for the queue
// to answer. Peers are spawned straight from this process, and their pipes are read with blocking
// reads.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace gwpp;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Works on a copy, so the caller's order stays. The index is share times the count, rounded down
// and capped at the last element: 3 values at 0.5 give index 1, the middle one, and 500 values at
// 0.99 give index 495. With an even count the median is the upper of the two middle values. There
// must be at least one value, since size() - 1 wraps on an empty list.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

struct Runner {
    CodingProcesses processes;
    json run(const std::string& action, const json& request) {
        json reply;
        // The lambda writes to reply by reference, so this relies on sync returning only after it
        // has run. A refusal becomes an object with an "error" key, which callers notice by the
        // absence of the key they need.
        processes.queue().sync([&] {
            auto result = processes.handle(action, request, std::string("/tmp"));
            reply = result ? result.value() : json{{"error", result.error()}};
        });
        return reply;
    }
    std::string start(const json& request) {
        const auto reply = run("codingStart", request);
        // Tested before reading, because looking up a missing key in a const json object is
        // undefined. Without a session there is nothing to measure, so the whole run ends.
        if (!reply.contains("id")) {
            std::fprintf(stderr, "start refused: %s\n", reply.dump().c_str());
            std::exit(1);
        }
        return reply["id"];
    }
};

struct Drained {
    std::size_t bytes = 0;
    long long dropped = 0;
};

// Polls at once after every answer until the session has ended, as the page does while data
// comes.
Drained drain(Runner& runner, const std::string& id) {
    Drained total;
    for (;;) {
        const auto poll = runner.run("codingPoll", {{"id", id}});
        // Counts decoded bytes, not Base64 characters, so the sum can be set beside the peer's
        // byte count; the decoding is thereby part of the measured time.
        total.bytes += base::decodeBase64Strict(poll["data"].get<std::string>())->size();
        total.dropped += poll.value("dropped", 0LL);
        // Looked at only after this answer's data was added, so output that arrives together with
        // the end of the session still counts.
        if (!poll["running"].get<bool>()) return total;
    }
}

// A broken pipe ends a peer child as it would from a shell (this process ignores it).
void defaultSignals(posix_spawnattr_t& attributes) {
    // The caller destroys the attributes once the spawn is done.
    posix_spawnattr_init(&attributes);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // An ignored signal stays ignored across exec. Without this reset, yes would get a write error
    // when head leaves, instead of being ended by the signal.
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    // The set above has no effect unless this flag is given.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
}

// A child with its standard output on a pipe read to the end here; answers the bytes read.
std::size_t plainRun(std::vector<std::string> arguments) {
    int out[2];
    // Close-on-exec keeps both original ends out of the child; the copies made by dup2 below lose
    // the flag and survive as its standard streams.
    if (pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, nothing, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attributes;
    defaultSignals(attributes);
    std::vector<char*> argv;
    // The pointers lead into the strings of the by-value parameter, which must stay unchanged
    // until the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    // No PATH search takes place, so the first argument must be a full path.
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(nothing);
    std::size_t size = 0;
    static char chunk[1 << 16];
    ssize_t n;
    // Ends when the last write end closes, which is why this process had to close its own copy
    // first.
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
        size += static_cast<std::size_t>(n);
    ::close(out[0]);
    int status;
    // Reaped only after reading to the end: waiting first could hang, with the child blocked on a
    // full pipe.
    waitpid(pid, &status, 0);
    return size;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The value is in kB; atol skips the blanks before the number and stops at the unit. A missing
    // line gives 0.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void throughput(Runner& runner, int runs) {
    const char* command = "seq 1 10000000";
    std::vector<double> ours, script;
    Drained last;
    std::size_t peerBytes = 0;
    long long dropped = 0;
    // The two sides alternate, so a slow drift in machine load touches both.
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        last = drain(runner, runner.start({{"kind", "command"}, {"command", command}}));
        ours.push_back(millisecondsSince(start));
        // Drops add up over all runs, while the printed byte counts are those of the last run. seq
        // itself writes 78,888,897 bytes, 10,000,000 of them newlines; a terminal that turns each
        // newline into CR LF adds 10,000,000 more.
        dropped += last.dropped;
        start = Clock::now();
        peerBytes = plainRun({"/usr/bin/script", "-q", "-c", command, "/dev/null"});
        script.push_back(millisecondsSince(start));
    }
    const double a = percentile(ours, 0.5), b = percentile(script, 0.5);
    std::printf("terminal seq: ours %.0f ms (%zu bytes, %lld dropped), script %.0f ms (%zu bytes), "
                "ratio %.3f\n",
                a, last.bytes, dropped, b, peerBytes, a / b);
}

void pipeThroughput(Runner& runner, int runs) {
    // head reads M as 1024 * 1024, so a run without drops delivers 524,288,000 bytes.
    const std::string line = "yes | head -c 500M";
    std::vector<double> ours, cat;
    Drained last;
    long long dropped = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        last = drain(
            runner,
            runner.start({{"kind", "dap"}, {"executable", "/bin/sh"}, {"args", {"-c", line}}}));
        ours.push_back(millisecondsSince(start));
        dropped += last.dropped;
        start = Clock::now();
        // cat discards the data, so the byte count is 0 and is not kept; the pipe only tells when
        // the shell has finished.
        plainRun({"/bin/sh", "-c", line + " | cat > /dev/null"});
        cat.push_back(millisecondsSince(start));
    }
    const double a = percentile(ours, 0.5), b = percentile(cat, 0.5);
    std::printf("pipe yes: ours %.0f ms (%zu bytes, %lld dropped), cat %.0f ms, ratio %.3f\n", a,
                last.bytes, dropped, b, a / b);
}

// Eight sessions at once (the limit), each with its output buffer filled and never polled:
// the most a session holds.
void memory(Runner& runner) {
    const long before = residentKiB();
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(
            runner.start({{"kind", "command"},
                          {"command", "head -c 3000000 /dev/zero | tr '\\0' x; exec sleep 30"}}));
    // Gives the output time to arrive. The wait must stay well under the 30 seconds of sleep that
    // keep the sessions alive.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = residentKiB();
    // All are stopped before any is drained, because drain returns only once its session has
    // ended.
    for (const auto& id : ids)
        runner.run("codingStop", {{"id", id}});
    for (const auto& id : ids)
        drain(runner, id);
    // Growth in KiB over 8 sessions, then to MiB: 16384 KiB more would print 2.00.
    std::printf("memory: %.2f MiB a session (8 sessions with full output buffers)\n",
                static_cast<double>(after - before) / 8 / 1024);
}

// Writes one byte and waits for its echo; the times of `rounds` round trips.
std::vector<double> echoes(int rounds, const std::function<void()>& send,
                           const std::function<bool()>& received) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        send();
        // Spins without a pause, so no sleep is added to the time. The next byte is sent only
        // after this one came back.
        while (!received()) {
        }
        times.push_back(millisecondsSince(start));
    }
    return times;
}

void keystrokes(Runner& runner, int rounds) {
    // With the terminal's own echo off, the byte that returns comes from cat. "ready" is printed
    // after stty, so no key is sent before raw mode is set.
    const char* line = "stty raw -echo; printf ready; exec cat";
    const auto id = runner.start({{"kind", "command"}, {"command", line}});
    std::string seen;
    // The word may arrive split over several polls, hence the collecting.
    while (seen.find("ready") == std::string::npos)
        seen += *base::decodeBase64Strict(
            runner.run("codingPoll", {{"id", id}})["data"].get<std::string>());
    std::string key;
    // Encoded once, outside the timed part; "x" becomes "eA==".
    appendBase64(key, "x");
    const auto ours = echoes(
        rounds,
        [&] {
            runner.run("codingWrite", {{"id", id}, {"data", key}});
        },
        [&] {
            return !base::decodeBase64Strict(
                        runner.run("codingPoll", {{"id", id}})["data"].get<std::string>())
                        ->empty();
        });
    // cat would wait for input forever, so the session must be stopped before drain can return.
    runner.run("codingStop", {{"id", id}});
    drain(runner, id);

    // script relays its standard input to the terminal and the terminal to its output.
    int in[2], out[2];
    // Close-on-exec also keeps the write end of script's input out of script itself, which would
    // otherwise never see that input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    defaultSignals(attributes);
    std::string program = "/usr/bin/script", quiet = "-q", flag = "-c", command = line,
                log = "/dev/null";
    char* argv[] = {program.data(), quiet.data(), flag.data(), command.data(), log.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    char buffer[256];
    seen.clear();
    while (seen.find("ready") == std::string::npos) {
        const auto n = ::read(out[0], buffer, sizeof buffer);
        // script ended or failed before it was ready, so there is nothing to compare.
        if (n <= 0) std::exit(1);
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    const auto peer = echoes(
        rounds, [&] { (void)!::write(in[1], "x", 1); },
        [&] { return ::read(out[0], buffer, sizeof buffer) > 0; });
    ::close(in[1]);
    ::kill(pid, SIGTERM);
    ::close(out[0]);
    // Closing its input and sending SIGTERM come first, so that this wait can finish.
    waitpid(pid, nullptr, 0);
    const double a = percentile(ours, 0.5), b = percentile(peer, 0.5);
    std::printf("keystroke: ours median %.3f ms (p99 %.3f), script median %.3f ms (p99 %.3f), "
                "ratio %.3f\n",
                a, percentile(ours, 0.99), b, percentile(peer, 0.99), a / b);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TTYSPAWN [RUNS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    base::ignoreBrokenPipes();
    // Both counts must be at least 1, because percentile needs a value; atoi turns text that is
    // not a number into 0.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3,
              rounds = argc > 3 ? std::atoi(argv[3]) : 500;
    Runner runner{CodingProcesses(argv[1], "/tmp")};
    // Goes first, while little has been allocated: heap pages kept from the other measurements
    // could absorb the growth it looks for.
    memory(runner);
    keystrokes(runner, rounds);
    throughput(runner, runs);
    pipeThroughput(runner, runs);
}
