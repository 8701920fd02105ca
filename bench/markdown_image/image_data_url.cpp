// image_data_url <document> <reference> [--memory|--time]: the Markdown image handler's work on
// one file, its Base64 text written to stdout, for comparing with base64 -w0 of the same file.
// --memory prints the peak memory growth over the file's size; --time the handler's own time
// in seconds (one call in a fresh process, as the application makes it).

#include "bridge/markdown_image.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

static long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argc > 3 ? argv[3] : "";
    const long before = statusKiB("VmRSS:");
    const auto started = std::chrono::steady_clock::now();
    const auto url = gwpp::markdownImage(argv[2], argv[1]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!url) {
        std::fprintf(stderr, "%s\n", url.error().c_str());
        return 1;
    }
    if (mode == "--time") {
        std::printf("%.6f\n", took.count());
        return 0;
    }
    if (mode == "--memory") {
        const std::string folder = std::string(argv[1]).substr(0, std::string(argv[1]).rfind('/'));
        struct stat file {};
        ::stat((folder + "/" + argv[2]).c_str(), &file);
        const double growth = double(statusKiB("VmHWM:") - before) * 1024;
        std::printf("%.2f\n", growth / double(file.st_size));
        return 0;
    }
    const auto comma = url->find(',');
    std::fwrite(url->data() + comma + 1, 1, url->size() - comma - 1, stdout);
    return 0;
}
