// bench_search_documents <root> [--dump FILE]: the "projectDocuments" handler over the root, as
// one project; prints its time, the rows and text bytes it returned and the peak memory. With
// --dump, also writes the reply as the page receives it (JSON, by the window's reply writer).

#include "bridge/documents/json_text.hpp"
#include "project/project_search.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: bench_search_documents <root> [--dump FILE]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const nlohmann::json reply =
        gwpp::project::projectDocuments({argv[1]}, nlohmann::json::object());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::size_t bytes = 0;
    for (const auto& row : reply["documents"])
        bytes += row["text"].get_ref<const std::string&>().size();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("documents %zu skipped %d text_bytes %zu handler_ms %.1f peak_kib %ld\n",
                reply["documents"].size(), reply["skipped"].get<int>(), bytes, took.count(),
                usage.ru_maxrss);
    if (argc == 4) {
        const auto dumpStart = std::chrono::steady_clock::now();
        const auto text = gwpp::documents::jsonText(reply);
        const std::chrono::duration<double, std::milli> dumped =
            std::chrono::steady_clock::now() - dumpStart;
        if (!text) return 1;
        std::ofstream(argv[3]) << *text;
        std::printf("reply_json_ms %.1f\n", dumped.count());
    }
    // The handler's work ends with its reply; tearing the reply down is not part of it.
    std::fflush(stdout);
    std::_Exit(0);
}
