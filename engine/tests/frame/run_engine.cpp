/*
 * Forks and execs a program with its standard streams redirected, then feeds its input and drains
 * both outputs from one poll loop, so that neither process can block the other on a full pipe. The
 * loop normally ends when both outputs reach end of file, or else at the deadline. The child is
 * reaped after that, and its exit status or fatal signal goes into the result.
 */
#include "run_engine.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp::testing {

static constexpr auto deadline = std::chrono::seconds(20);

EngineRun run_engine(const std::vector<std::string>& args, const EngineInput& input) {
    return run_engine_at(GWPP_ENGINE_PATH, args, input);
}

EngineRun run_engine_at(const std::string& program, const std::vector<std::string>& args,
                        const EngineInput& input) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer into argv_text, which must not change between here and execv.
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        if (input.file) {
            int fd = open(input.file->c_str(), O_RDONLY);
            lseek(fd, input.file_offset, SEEK_SET);
            dup2(fd, 0);
        } else {
            dup2(in[0], 0);
        }
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A child that kept its own copy of in[1] would never see end of file on its input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // This process ignores SIGPIPE while it feeds the pipe (from its first run on); the
        // engine starts with the default, as any program's child would, and ignores it itself.
        std::signal(SIGPIPE, SIG_DFL);
        if (input.address_space_limit > 0) {
            rlimit limit{static_cast<rlim_t>(input.address_space_limit),
                         static_cast<rlim_t>(input.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        // Reached when execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // The parent drops the child's ends: while it held out[1] or err[1] open, reading them would
    // never report end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (input.close_stdout) close(out[0]);

    // Feed the input without blocking on a child that never reads it.
    std::signal(SIGPIPE, SIG_IGN);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    bool in_open = true;
    EngineRun run;
    auto give_up = std::chrono::steady_clock::now() + deadline;
    bool out_open = !input.close_stdout, err_open = true;
    while (out_open || err_open) {
        // Closing the pipe is what tells the child its input is complete; empty input closes it on
        // the first pass.
        if (in_open && written == input.bytes.size() && !input.keep_open) {
            close(in[1]);
            in_open = false;
        }
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out[0], POLLIN, 0});
        if (err_open) fds.push_back({err[0], POLLIN, 0});
        // The write end is polled only while bytes remain, because a writable pipe would make poll
        // return at once on each pass.
        if (in_open && written < input.bytes.size()) fds.push_back({in[1], POLLOUT, 0});
        // The 100 ms limit lets the deadline be checked even when the child stays silent.
        if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > give_up) {
            run.timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == in[1]) {
                ssize_t n =
                    write(in[1], input.bytes.data() + written, input.bytes.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // A child that stopped reading is no failure: the rest counts as written, and its
                // output is still collected.
                if (n < 0 && errno == EPIPE) written = input.bytes.size();
                continue;
            }
            char buffer[65536];
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            std::string& sink = p.fd == out[0] ? run.out : run.err;
            if (n > 0) {
                sink.append(buffer, static_cast<std::size_t>(n));
            } else {
                (p.fd == out[0] ? out_open : err_open) = false;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (in_open) close(in[1]);
    if (!input.close_stdout) close(out[0]);
    close(err[0]);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

} // namespace gwpp::testing
