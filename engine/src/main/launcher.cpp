// gwpp-engine: one command word, one JSON request on standard input, one reply on standard
// output (status 0) or one sentence on standard error (status 1).
//
// The app starts the engine once per request, so start-up is paid on every click. This
// launcher needs nothing but the C library: it answers info itself and loads the engine's
// core (the request frame, the handlers and their libraries) only for every other word.
#include "common/pool_size.hpp"
#include "main/core_entry.hpp"
#include "main/info_command.hpp"
#include "wire/info_reply.hpp"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>
#include <string_view>
#include <unistd.h>

static void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a closed reader changes nothing about the outcome
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// The core lies beside this program: <folder of /proc/self/exe>/gwpp-engine-core.so, or
// beside argv[0] where /proc is not mounted.
static void* load_core(const char* argv0) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        std::size_t length = argv0 ? std::strlen(argv0) : 0;
        if (length == 0 || length >= sizeof path) return nullptr;
        std::memcpy(path, argv0, length);
        n = static_cast<ssize_t>(length);
    }
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    std::string_view name = gwpp::main::core_file_name;
    if (!slash || static_cast<std::size_t>(slash + 1 - path) + name.size() + 1 > sizeof path)
        return nullptr;
    std::memcpy(slash + 1, name.data(), name.size());
    slash[1 + name.size()] = '\0';
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int main(int argc, char** argv) {
    // A reader that went away must not turn success into death by signal.
    signal(SIGPIPE, SIG_IGN);
    if (argc >= 2 && argv[1] == gwpp::main::info_command) {
        char reply[gwpp::wire::info_reply_capacity];
        write_all(STDOUT_FILENO, reply,
                  gwpp::wire::write_info_reply(gwpp::worker_pool_size(), reply));
        return 0;
    }
    // A core that cannot be loaded is an internal failure: status 1 and no text.
    void* core = load_core(argc > 0 ? argv[0] : nullptr);
    if (!core) return 1;
    auto serve = reinterpret_cast<gwpp::main::CoreMain>(dlsym(core, gwpp::main::core_symbol));
    if (!serve) return 1;
    return serve(argc, argv);
}
