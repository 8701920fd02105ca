#include "main/core_entry.hpp"

#include "main/run.hpp"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <unistd.h>

static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a closed reader changes nothing about the outcome
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

extern "C" int gwpp_engine_core_main(int argc, char** argv) {
    // Internal faults (out of memory, anything unforeseen) end with status 1 and no text:
    // the caller shows its own sentence instead of a runtime's diagnostics.
    std::set_terminate([] { std::_Exit(1); });
    try {
        gwpp::main::Outcome outcome = gwpp::main::run(argc, argv);
        write_all(outcome.ok ? STDOUT_FILENO : STDERR_FILENO, outcome.text.view());
        return outcome.ok ? 0 : 1;
    } catch (...) {
        std::_Exit(1);
    }
}
