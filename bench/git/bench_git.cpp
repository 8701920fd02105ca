// The window's gitStatus and gitDiff handlers (repository checks, isolated folder, git run,
// parse) against plain posix_spawn runs of the peer git command that read its output to the
// end. Runs alternate between the two; prints both medians and the ratio ours / peer.
// Usage: bench_git status REPO RUNS
//        bench_git diff REPO FILE RUNS

#include "base/child_process.hpp"
#include "project/git/git_repository.hpp"
#include "project/git_changes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the window's git handler and a plain git process on the same repository and compares their
// median times. A first status request, made in both modes, finds the repository and prints its
// row count. In diff mode the root it reports goes into the diff request. Each measurement is a
// pair of callables handed to one comparison routine, which warms both up and then times them in
// turn.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The peer: git through posix_spawn, its output read to the end; the size read.
std::size_t plainGit(std::vector<std::string> arguments) {
    int out[2];
    // Close-on-exec leaves git with only the copy on its stdout, so the pipe reaches its end once
    // git and any child holding that copy are gone.
    if (pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // The pointers refer to the strings in this function's own copy of the arguments, which must
    // not change before the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so the binary is named in full.
    if (posix_spawn(&pid, "/usr/bin/git", &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the parent itself would keep the pipe open and the read loop would never
    // end.
    close(out[1]);
    std::size_t size = 0;
    static char chunk[1 << 16];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0)
        size += static_cast<std::size_t>(n);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    // Exit statuses 0 and 1 are accepted; a higher one or death by signal ends the benchmark, so a
    // failed git run never enters the medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::exit(1);
    return size;
}

// Needs at least one value; an even count yields the upper of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls each side once untimed, so that neither pays alone for cold caches, then times them in
// turn; runs must be at least 1 for the medians.
void compare(const char* name, int runs, const std::function<void()>& ours,
             const std::function<void()>& peer) {
    ours();
    peer(); // warm
    std::vector<double> mine, theirs;
    for (int i = 0; i < runs; ++i) {
        mine.push_back(timed(ours));
        theirs.push_back(timed(peer));
    }
    const double a = median(mine), b = median(theirs);
    std::printf("%s: ours %.1f ms, git %.1f ms, ratio %.3f\n", name, a, b, a / b);
}

} // namespace

int main(int argc, char** argv) {
    using namespace gwpp;
    if (argc < 4) return 2;
    const std::string mode = argv[1], repo = argv[2];
    const git::Runner runner{git::RunnerSettings{}, base::inheritedEnvironment()};
    const auto temporary = git::temporaryFolder();
    GitChanges::Bridge bridge;
    const json status = bridge.handle("gitStatus", {{"roots", {repo}}}, runner, temporary);
    // at(0) throws when the handler found no repository under the given root.
    const auto& found = status["repositories"].at(0);
    std::printf("status rows: %zu, truncated: %s\n", found["changes"].size(),
                found["truncated"].get<bool>() ? "yes" : "no");
    if (mode == "status") {
        compare(
            "gitStatus", std::atoi(argv[3]),
            [&] {
                bridge.handle("gitStatus", {{"roots", {repo}}}, runner, temporary);
            },
            [&] {
                plainGit({"git", "-C", repo, "status", "--porcelain=v2", "-z",
                          "--untracked-files=all", "--find-renames"});
            });
        return 0;
    }
    // Diff mode takes one argument more than status, so the count is checked again here.
    if (argc < 5) return 2;
    const std::string file = argv[3];
    // The handler gets the file's path joined to the repository, while git gets it relative
    // because of -C: for /r and a.txt, "/r/a.txt" here and "a.txt" below.
    const json request = {{"root", found["root"]}, {"path", repo + "/" + file}};
    const json pair = bridge.handle("gitDiff", request, runner, temporary);
    std::printf("diff sides: %zu and %zu bytes\n", pair.value("before", "").size(),
                pair.value("after", "").size());
    compare(
        "gitDiff", std::atoi(argv[4]),
        [&] { bridge.handle("gitDiff", request, runner, temporary); },
        [&] {
            plainGit({"git", "-C", repo, "diff", "HEAD", "--", file});
        });
}
