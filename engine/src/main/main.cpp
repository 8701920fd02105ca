// gwpp-engine: one command word, one JSON request on standard input, one reply on standard
// output (status 0) or one sentence on standard error (status 1).
#include "main/run.hpp"

#include <csignal>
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

int main(int argc, char** argv) {
    // A reader that went away must not turn success into death by signal.
    std::signal(SIGPIPE, SIG_IGN);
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
