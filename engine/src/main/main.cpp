// Placeholder frame: answers info and refuses every other word until the real frame lands.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/worker_pool.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "info") != 0) {
        std::fputs("Unknown gwpp-engine command.", stderr);
        return 1;
    }
    std::string reply = "{\"name\":\"gwpp-engine\",\"version\":\"1.78.2\",\"threads\":" +
                        std::to_string(gwpp::worker_pool_size()) + ",\"features\":[]}";
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    return 0;
}
