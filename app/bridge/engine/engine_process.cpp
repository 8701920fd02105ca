/*
 * Runs one child process over three pipes, with a single poll loop that feeds the request and
 * gathers both outputs. Each Descriptor owns one pipe end, and whether it is still open is also
 * the loop's record of what is left to do. The order after the spawn matters: the parent drops the
 * child's ends, the loop runs until the streams end, and only then is the child waited for.
 */
#include "bridge/engine/engine_process.hpp"

#include "base/child_process.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

namespace gwpp::engine {

namespace {

constexpr std::size_t read_chunk = 1 << 16;
constexpr std::size_t write_chunk = 1 << 16;

// Sole owner of a descriptor, with -1 meaning closed. Copying is deleted because two owners would
// close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Appends what is ready; closes the descriptor at the end of the stream or on an error.
void readAvailable(Descriptor& from, std::string& into) {
    const std::size_t used = into.size();
    // Grows first, then cuts back to what arrived: 100 bytes held and 40 read go from 100 to 65636
    // to 140. An end or error restores the old size.
    into.resize(used + read_chunk);
    const ssize_t n = ::read(from.get(), into.data() + used, read_chunk);
    into.resize(used + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) from.close();
}

// Writes what the pipe takes; closes it when all is written or the engine stopped reading.
void writeAvailable(Descriptor& to, const base::WipedBytes& request, std::size_t& written) {
    const std::size_t left = request.size() - written;
    const ssize_t n = ::write(to.get(), request.data() + written, std::min(left, write_chunk));
    if (n > 0) written += static_cast<std::size_t>(n);
    // Closing is what gives the engine its end of input. A vanished reader shows up as an error
    // here only while the process ignores SIGPIPE.
    if (written == request.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) to.close();
}

void drive(Descriptor& input, Descriptor& output, Descriptor& errors,
           const base::WipedBytes& request, EngineRun& run) {
    std::size_t written = 0;
    if (request.empty()) input.close();
    while (input.open() || output.open() || errors.open()) {
        // Rebuilt each round from the ends still open. Once the input is closed, the output moves
        // to slot 0, and owners keeps track of which slot is whose.
        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        Descriptor* owners[3];
        auto watch = [&](Descriptor& d, short events) {
            if (!d.open()) return;
            watched[count] = {d.get(), events, 0};
            owners[count++] = &d;
        };
        watch(input, POLLOUT);
        watch(output, POLLIN);
        watch(errors, POLLIN);
        if (::poll(watched.data(), count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Any event counts, not just the requested ones: poll also reports hangups and errors,
            // and the read or write that follows is what closes that end.
            if (watched[i].revents == 0) continue;
            if (owners[i] == &input)
                writeAvailable(input, request, written);
            else
                readAvailable(*owners[i], owners[i] == &output ? run.output : run.errors);
        }
    }
}

} // namespace

Result<EngineRun> runEngineProcess(const std::string& engine, const std::string& command,
                                   base::WipedBytes& request) {
    auto in = base::makePipe();
    if (!in) return in.failure();
    // Each pair is wrapped as soon as it exists, so a failure on a later pipe closes the earlier
    // ones.
    Descriptor inRead(in->read), inWrite(in->write);
    auto out = base::makePipe();
    if (!out) return out.failure();
    Descriptor outRead(out->read), outWrite(out->write);
    auto err = base::makePipe();
    if (!err) return err.failure();
    Descriptor errRead(err->read), errWrite(err->write);

    base::ChildLaunch launch;
    launch.program = engine;
    launch.arguments = {engine, command};
    launch.environment = base::inheritedEnvironment();
    launch.descriptors = {inRead.get(), outWrite.get(), errWrite.get()};
    auto pid = base::spawnChild(launch);
    // While the parent kept its copies of the write ends, the outputs would never reach end of
    // stream and the loop would not finish.
    inRead.close();
    outWrite.close();
    errWrite.close();
    if (!pid) {
        ::explicit_bzero(request.data(), request.size());
        return pid.failure();
    }
    // The poll loop decides when each end is ready; no call may block on one pipe alone.
    ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);

    EngineRun run;
    drive(inWrite, outRead, errRead, request, run);
    inWrite.close();
    ::explicit_bzero(request.data(), request.size());
    // Waiting before the outputs were drained could hang on an engine blocked by a full pipe.
    run.waitStatus = base::waitForChild(*pid);
    return run;
}

} // namespace gwpp::engine
