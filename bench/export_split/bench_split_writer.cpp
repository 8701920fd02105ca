// The split writer on a text held in memory: reads FILE first (not timed), then writes its
// parts into DEST and prints the seconds the writer took and the part count.
// Usage: bench_split_writer FILE LINES ENCODING DEST

#include "bridge/documents/document_encoding.hpp"
#include "tools/split_file/split_writer.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    using namespace gwpp;
    if (argc != 5) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto encoding = documents::encodingFromWireName(argv[3]);
    if (!encoding) return 2;
    const auto start = std::chrono::steady_clock::now();
    auto done = split_file::writeSplitParts(
        {"bench.txt", text, std::stoull(argv[2]), *encoding, argv[4]});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!done) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
    std::printf("%.3f %zu\n", took.count(), done->count);
    return 0;
}
