// ttyspawn MODE PROGRAM [ARGS...]: starts one child of the process runner in a clean state the
// runner cannot arrange from its own process, then becomes that child. It allocates nothing
// and writes nothing but perror, so its own image leaves no trace behind the exec.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int status_usage = 2;
constexpr int status_cannot_run = 126;
constexpr int status_not_found = 127;

constexpr const char* mode_tty = "tty";
constexpr const char* mode_pipe = "pipe";

// Job-control and termination signals the application may ignore; its children get them back.
constexpr int reset_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGTERM,
                                 SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH};

void reset_signal(int number) {
    (void)std::signal(number, SIG_DFL);
}

void fail_step(const char* step, int& status) {
    std::perror(step);
    status = status_cannot_run;
}

// Returns only when a step failed; status then holds the exit status.
void spawn_in_session(const char* mode, char* const* argv, int& status) {
    for (int number : reset_signals)
        reset_signal(number);

    sigset_t empty;
    sigemptyset(&empty);
    if (sigprocmask(SIG_SETMASK, &empty, nullptr) < 0) return fail_step("sigprocmask", status);

    if (setsid() < 0) return fail_step("setsid", status);

    if (std::strcmp(mode, mode_tty) == 0) {
        // Argument 0: never steal a terminal that another session controls.
        if (ioctl(STDIN_FILENO, TIOCSCTTY, 0) < 0) return fail_step("TIOCSCTTY", status);
        if (tcsetpgrp(STDIN_FILENO, getpgrp()) < 0) return fail_step("tcsetpgrp", status);
    }

    execv(argv[0], argv);
    status = errno == ENOENT ? status_not_found : status_cannot_run;
    std::perror(argv[0]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return status_usage;
    const char* mode = argv[1];
    if (std::strcmp(mode, mode_tty) != 0 && std::strcmp(mode, mode_pipe) != 0) return status_usage;

    int status = 0;
    spawn_in_session(mode, argv + 2, status);
    return status;
}
