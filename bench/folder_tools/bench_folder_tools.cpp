// The folder tools' benchmark driver: one duplicates scan or one compare on the given folders,
// as the jobs run them, printing the groups or changes (one per line, for the checks against
// the peers) and, on stderr, the times its stages were reached with the memory in use and the
// peak so far, and the wall time.

#include "tools/folder_tools/duplicates.hpp"
#include "tools/folder_tools/folder_compare.hpp"
#include "tools/folder_tools/folder_tools.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace gwpp;
using namespace gwpp::folder_tools;

// "VmRSS ... VmHWM ..." in kB, from the process's status.
static std::string memoryNow() {
    std::ifstream status("/proc/self/status");
    std::string line, out;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:") || line.starts_with("VmHWM:"))
            out += " " + line.substr(0, 6) + std::to_string(std::stol(line.substr(6))) + "kB";
    return out;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_folder_tools duplicates ROOT | compare LEFT RIGHT\n");
        return 2;
    }
    const std::string mode = argv[1];
    FolderJob job;
    tbb::task_arena arena(FolderTools::defaultWorkers());
    const auto started = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const JobContext context{job, arena, base::systemDirectoryCalls(), [&](const char* stage) {
                                 std::fprintf(stderr, "%s %.3f%s\n", stage, since(),
                                              memoryNow().c_str());
                             }};
    const auto reply = mode == "duplicates" ? findDuplicates(argv[2], context)
                                            : compareFolders(argv[2], argv[3], context);
    const double seconds = since();
    if (!reply) {
        std::fprintf(stderr, "%s\n", reply.error().c_str());
        return 1;
    }
    if (mode == "duplicates") {
        const std::string root = (*reply)["root"];
        for (const auto& group : (*reply)["groups"]) {
            std::string line;
            for (const auto& path : group["paths"])
                line += (line.empty() ? "" : "\t") + root + "/" + path.get<std::string>();
            std::cout << line << '\n';
        }
    } else {
        for (const auto& change : (*reply)["changes"])
            std::cout << change["kind"].get<std::string>() << '\t'
                      << change["path"].get<std::string>() << '\n';
    }
    std::fprintf(stderr, "%.3f%s\n", seconds, memoryNow().c_str());
    return 0;
}
