// Requests through the bridge's vantorEngine action (dispatcher, file-reads queue, runner,
// engine process, reply parsed) against a plain posix_spawn loop of the same engine binary
// that feeds the same request and reads the reply. Prints both medians and the ratio.
// Usage: bench_engine_runner RESOURCES_DIR CSV_PATH [INFO_COUNT] [CSV_ROUNDS]

#include "base/child_process.hpp"
#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times the same requests down two paths and compares them. One path posts a message to a headless
// editor's web view and drains the queues until the reply is in; the other spawns the engine
// directly and reads its stdout. Many small "info" requests are summed per side in alternating
// blocks, then a few "csv_page" requests are timed singly and compared by median. Both paths run
// on the main thread, one request at a time, so no two requests overlap.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The peer: posix_spawn with three pipes, the request written, stdout read to its end.
std::string plainRun(const std::string& engine, const std::string& command,
                     const std::string& request) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the engine; only the copies made on 0 and
    // 1 survive. If the engine inherited the write end of its own stdin, it would never see the
    // end of the request.
    pipe2(in, O_CLOEXEC);
    pipe2(out, O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(engine.c_str()), const_cast<char*>(command.c_str()), nullptr};
    pid_t pid;
    posix_spawn(&pid, engine.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends: while it held out[1], the read loop
    // below would never meet end of file.
    close(in[0]);
    close(out[1]);
    // Small requests fit the pipe; csv_page requests are a few hundred bytes.
    (void)!write(in[1], request.data(), request.size());
    // Closing the write end is what tells the engine that the request is complete.
    close(in[1]);
    std::string reply;
    char chunk[65536];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0)
        reply.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    int status;
    // Reaping the child counts the engine's exit in the measured time and keeps zombies from
    // piling up over thousands of runs.
    waitpid(pid, &status, 0);
    return reply;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; for an even count it
// takes the upper middle, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR CSV_PATH [INFO_COUNT] [CSV_ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    using namespace gwpp;
    base::ignoreBrokenPipes();
    const std::string resources = argv[1], csv = argv[2];
    const int infoCount = argc > 3 ? std::atoi(argv[3]) : 10000;
    // At least one round, so the medians have a value to pick; text that is not a number reads as
    // 0 and becomes 1.
    const int csvRounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);
    const std::string engine = resources + "/gwpp-engine";

    headless::HeadlessApplication platform(resources);
    headless::MemoryDefaults defaults;
    auto app = std::make_shared<App>(platform, defaults, "/nowhere/session.json");
    auto editor = app->makeEditorWindow("BENCH", json::object());
    auto& web = static_cast<headless::HeadlessWebView&>(*editor->web);
    // Makes the asynchronous request synchronous. The order matters: the sync waits for the work
    // already on the file-reads queue, and only then can runPending deliver the reply that work
    // left on the main queue. A failed request is reported on stderr but its time still counts.
    auto ask = [&](const std::string& command, const json& payload) {
        auto answer =
            web.post({{"action", "vantorEngine"}, {"command", command}, {"payload", payload}});
        app->fileReads.sync([] {});
        platform.queue.runPending();
        if (!answer->value)
            std::fprintf(stderr, "failed: %s\n", answer->error.value_or("?").c_str());
    };

    // In alternating blocks, so that a shared machine's changing load falls on both alike.
    constexpr int block = 100;
    double runner = 0, plain = 0;
    Clock::time_point started;
    // With 250 requests the blocks hold 100, 100 and 50, and each side runs every block in full.
    for (int done = 0, turn = 0; done < infoCount; done += block, ++turn) {
        const int count = std::min(block, infoCount - done);
        for (int side = 0; side < 2; ++side) {
            started = Clock::now();
            // The side that goes first swaps each turn: turn 0 runs runner then plain, turn 1
            // plain then runner. The same test picks the total the time is added to, so the two
            // must stay in step.
            if ((side + turn) % 2 == 0)
                for (int i = 0; i < count; ++i)
                    ask("info", json::object());
            else
                for (int i = 0; i < count; ++i)
                    plainRun(engine, "info", "{}");
            ((side + turn) % 2 == 0 ? runner : plain) += seconds(started);
        }
    }
    std::printf("info x %d: runner %.3f s, plain posix_spawn %.3f s, ratio %.3f (goal <= 1.3)\n",
                infoCount, runner, plain, runner / plain);

    const json page = {{"path", csv}, {"filename", "big.csv"}, {"page", 0}};
    std::vector<double> throughRunner, direct;
    for (int i = 0; i < csvRounds; ++i) {
        started = Clock::now();
        ask("csv_page", page);
        throughRunner.push_back(seconds(started));
        started = Clock::now();
        plainRun(engine, "csv_page", page.dump());
        direct.push_back(seconds(started));
    }
    std::printf("csv_page page 0 of %s: runner %.3f s, direct %.3f s (medians of %d), ratio %.3f "
                "(goal <= 1.1)\n",
                csv.c_str(), median(throughRunner), median(direct), csvRounds,
                median(throughRunner) / median(direct));
    return 0;
}
