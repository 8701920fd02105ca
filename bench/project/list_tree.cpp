// list_tree walk <root> | first <root>: the project walk over every file below the root (one
// "path size" line per file, as find -printf '%p %s\n' prints them), or the root's first level
// as the tree asks for it, with the time it took.

#include "project/project_listing.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: list_tree walk|first <root>\n");
        return 2;
    }
    const std::string mode = argv[1], root = argv[2];
    const auto start = std::chrono::steady_clock::now();
    auto rows = mode == "walk" ? gwpp::project::listProject({root}, false)
                               : gwpp::project::listDirectory(root);
    if (!rows) {
        std::fprintf(stderr, "%s\n", rows.error().c_str());
        return 1;
    }
    if (mode == "first") {
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::printf("%zu entries in %.2f ms\n", rows->size(), took.count());
        return 0;
    }
    for (const auto& row : *rows) {
        // The size too, so that both programs read the same status of every file.
        struct stat status {};
        ::lstat(row.path.c_str(), &status);
        std::printf("%s %lld\n", row.path.c_str(), static_cast<long long>(status.st_size));
    }
    return 0;
}
