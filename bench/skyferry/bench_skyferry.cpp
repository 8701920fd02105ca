// bench_skyferry install WORK URL CACERT RUNS: the installer (download from the loopback
// server, compare, run, --version) against install-peer.sh doing the same four steps with
// coreutils timeout and cmp, alternating, medians.
// bench_skyferry hook WORK RUNS: the .zshrc hook repair against `sed -i` making the same
// rewrite, each on a fresh copy, alternating, medians.
#include "tools/skyferry/shell_hook.hpp"
#include "tools/skyferry/skyferry_installer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
static double seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

static void report(const char* name, double ours, double peer) {
    std::printf("%s: ours %.4f s, peer %.4f s, ratio %.3f\n", name, ours, peer, ours / peer);
}

static int install(const std::string& work, const std::string& url, const std::string& cacert,
                   int runs) {
    using namespace gwpp::skyferry;
    SkyferryInstaller recipe;
    recipe.url = url;
    recipe.extraDownloaderArguments = {"--cacert", cacert};
    const std::string home = work + "/home";
    const InstallerPlaces places{work + "/install.sh", home, "/usr/bin", work + "/tmp"};
    fs::create_directories(work + "/tmp");
    std::vector<double> ours, peer;
    for (int run = 0; run < runs; ++run) {
        fs::remove_all(home + "/.local");
        ours.push_back(seconds([&] {
            if (auto done = runInstaller(recipe, places); !done) {
                std::fprintf(stderr, "install failed: %s\n", done.error().c_str());
                std::exit(1);
            }
        }));
        fs::remove_all(home + "/.local");
        const std::string command = "HOME='" + home + "' bash '" + work + "/install-peer.sh' '" +
                                    url + "' '" + cacert + "' '" + work + "/install.sh'";
        peer.push_back(seconds([&] {
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the peer failed\n");
                std::exit(1);
            }
        }));
    }
    report("install", median(ours), median(peer));
    return 0;
}

static int hook(const std::string& work, int runs) {
    const std::string original = readFile(work + "/zshrc");
    const std::string home = work + "/hook-home";
    const std::string peerCopy = work + "/zshrc.sed";
    fs::create_directories(home);
    std::vector<double> ours, peer;
    std::string ourResult, peerResult;
    for (int run = 0; run < runs; ++run) {
        std::ofstream(home + "/.zshrc", std::ios::binary) << original;
        ours.push_back(seconds([&] { gwpp::skyferry::installShellHook(home); }));
        ourResult = readFile(home + "/.zshrc");
        std::ofstream(peerCopy, std::ios::binary) << original;
        const std::string command = "sed -i -f '" + work + "/hook.sed' '" + peerCopy + "'";
        peer.push_back(seconds([&] {
            if (std::system(command.c_str()) != 0) std::exit(1);
        }));
        peerResult = readFile(peerCopy);
    }
    if (ourResult != peerResult || ourResult == original) {
        std::fprintf(stderr, "the rewrites differ\n");
        return 1;
    }
    report("hook", median(ours), median(peer));
    return 0;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "install")
        return install(args[1], args[2], args[3], std::stoi(args[4]));
    if (args.size() == 3 && args[0] == "hook") return hook(args[1], std::stoi(args[2]));
    std::fprintf(stderr, "usage: bench_skyferry install WORK URL CACERT RUNS | hook WORK RUNS\n");
    return 2;
}
