/*
 * Runs child processes for the page, each on a terminal or on three pipes, and answers its
 * requests to start, write, poll, resize and stop. A start plans the command, opens descriptors,
 * spawns the launcher and lists a session under a new id. Read sources then collect output in
 * memory until a poll takes it away, and a poll with nothing to report can be held for a while. A
 * repeating timer pass reaps ended children and kills those that outlive a stop. Sessions have no
 * lock: all work on them belongs on the one serial queue.
 */
#include "project/coding_processes.hpp"

#include "base/base64_decode.hpp"
#include "base/child_process.hpp"
#include "base/utf8_locale.hpp"
#include "bridge/data_url.hpp"
#include "project/coding_start.hpp"
#include "project/process_tree.hpp"
#include "project/terminal_pair.hpp"
#include "shell/window_id.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace gwpp {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr std::size_t max_running = 8;
// Once the list holds this many sessions, the next start drops the finished ones.
constexpr std::size_t prune_at = 16;
// Limits the Base64 text before it is decoded. A full 262144 bytes of input take 349528
// characters, so this check leaves the decoded size to max_pending_input.
constexpr std::size_t max_data_text = 524288;
constexpr std::size_t max_pending_input = 262144;
constexpr std::size_t read_piece = 32768;
// The most one readable event takes from an output, eight full pieces of 32768. The source is
// level-triggered, so whatever is left raises another event after other work has had its turn.
constexpr std::size_t event_budget = 262144;
constexpr std::size_t kept_output = 1048576;
// What a channel may hold before its oldest bytes go: a quarter over, so that a fast child
// costs one move of the kept bytes per quarter read, not one per read. A poll sees the last
// kept_output bytes only.
constexpr std::size_t trimmed_output = kept_output + kept_output / 4;
constexpr std::size_t final_drain = 1048576;
constexpr double write_retry_seconds = 0.020;
constexpr double reaper_seconds = 0.040;
// The time between SIGTERM and SIGKILL when a session is stopped.
constexpr auto grace_time = std::chrono::milliseconds(600);

// Core::handle has a branch for each of these names, so a new action needs an entry here and a
// branch there.
constexpr std::string_view request_actions[] = {"codingStart", "codingWrite", "codingPoll",
                                                "codingResize", "codingStop"};

constexpr const char* gone_message = "This process is no longer available.";

// `reader` is set while the descriptor is open and watched, and endOutput relies on that.
// `dropped` counts the bytes cut from the front since the last snapshot.
struct Output {
    int fd = -1;
    std::optional<platform::SerialQueue::SourceId> reader;
    std::string bytes;
    std::uint64_t dropped = 0;
};

// A session runs until `status` is set, which finish does after the last output is read. On a
// terminal `err` stays null, as both streams arrive through `out`.
struct Session {
    pid_t pid = -1;
    bool terminal = true;
    std::shared_ptr<Output> out;
    std::shared_ptr<Output> err;
    int input = -1;
    std::string writes;
    bool retryQueued = false;
    std::optional<int> status;
    std::optional<int> signal;
    bool stopping = false;
    std::optional<Clock::time_point> forceStopAt;
    CodingProcesses::Answer heldPoll;
    std::optional<platform::QueueTimers::TimerId> heldTimer;
    bool running() const { return !status; }
    // A finished session always counts as news, so a poll for it is answered at once and never
    // held.
    bool hasNews() const {
        for (const Output* output : {out.get(), err.get()})
            if (output && (!output->bytes.empty() || output->dropped > 0)) return true;
        return !running();
    }
};

constexpr std::int64_t max_poll_wait_ms = 1000;

// Milliseconds a poll may be held; 0 when it asks for none or for a wait out of range.
std::int64_t pollWait(const json& request) {
    const auto wait = request.find("wait");
    if (wait == request.end() || !wait->is_number_integer()) return 0;
    const auto ms = wait->get<std::int64_t>();
    return ms >= 1 && ms <= max_poll_wait_ms ? ms : 0;
}

Failure systemFailure(const char* prefix, int error) {
    return fail(std::string(prefix) + std::strerror(error));
}

// HOME is used only when it is an absolute path; otherwise the password database decides. The
// result is empty when neither gives a folder.
std::string homeFolderPath() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return {};
}

// A piped child inherits the environment as it is. A terminal child also gets the terminal's type
// and colours, and a UTF-8 LANG only when no locale variable is present.
std::vector<std::string> childEnvironment(bool terminal) {
    auto environment = base::inheritedEnvironment();
    if (!terminal) return environment;
    const auto has = [&](std::string_view key) {
        return std::any_of(environment.begin(), environment.end(), [&](const std::string& entry) {
            // The '=' must follow the key directly, so LANGUAGE=en does not pass for LANG.
            return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 &&
                   entry[key.size()] == '=';
        });
    };
    const auto set = [&](std::string_view key, const std::string& value) {
        // Earlier entries for the key go first, so the child cannot find an old value ahead of the
        // new one.
        std::erase_if(environment, [&](const std::string& entry) {
            return entry.compare(0, key.size() + 1, std::string(key) + "=") == 0;
        });
        environment.push_back(std::string(key) + "=" + value);
    };
    const bool hasLocale = has("LC_ALL") || has("LC_CTYPE") || has("LANG");
    set("TERM", "xterm-256color");
    set("COLORTERM", "truecolor");
    if (!hasLocale) set("LANG", base::utf8LocaleName());
    return environment;
}

// Every descriptor opened for one start; whatever is still listed is closed at the end.
struct OpenedDescriptors {
    std::vector<int> fds;
    ~OpenedDescriptors() {
        for (int fd : fds)
            ::close(fd);
    }
    // Takes a descriptor off the list once a session owns it; otherwise it would be closed when
    // the start returns.
    void keep(int fd) { std::erase(fds, fd); }
};

Result<Done> makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return systemFailure("Could not configure nonblocking process I/O: ", errno);
    return Done{};
}

} // namespace

// Timer and read callbacks hold weak pointers to the core and its sessions, so one that fires late
// finds nothing and returns instead of keeping them alive.
struct CodingProcesses::Core : std::enable_shared_from_this<CodingProcesses::Core> {
    platform::SerialQueue& queue;
    std::string launcher;
    std::string home;
    std::optional<std::string> skyferryEngineScript;
    std::vector<std::pair<std::string, std::shared_ptr<Session>>> sessions;
    std::optional<platform::QueueTimers::TimerId> reaper;
    bool closed = false;

    Core(platform::SerialQueue& q, std::string l, std::string h, std::optional<std::string> engine)
        : queue(q), launcher(std::move(l)), home(std::move(h)),
          skyferryEngineScript(std::move(engine)) {}

    std::shared_ptr<Session> find(const json& request) {
        const auto id = request.find("id");
        if (id == request.end() || !id->is_string()) return nullptr;
        for (auto& [key, session] : sessions)
            if (key == id->get_ref<const std::string&>()) return session;
        return nullptr;
    }

    Result<json> handle(const std::string& action, const json& request,
                        const std::optional<std::string>& projectFolder) {
        if (action == "codingStart") return start(request, projectFolder);
        const auto session = find(request);
        // Stopping an unknown id succeeds too, so a page may stop a session that has already ended
        // or been dropped.
        if (action == "codingStop") {
            if (session) stop(*session);
            return json(true);
        }
        if (!session) return fail(gone_message);
        if (action == "codingWrite") return write(*session, request);
        if (action == "codingPoll") return snapshot(*session);
        if (action == "codingResize") return resize(*session, request);
        return fail("Unknown process request.");
    }

    void serve(const std::string& action, const json& request,
               const std::optional<std::string>& projectFolder, CodingProcesses::Answer answer) {
        if (action == "codingPoll") {
            const auto session = find(request);
            const auto wait = pollWait(request);
            // Only a poll of a known session with no output and no exit is held; everything else
            // is answered before this returns.
            if (session && wait > 0 && !session->hasNews()) {
                hold(session, wait, std::move(answer));
                return;
            }
        }
        answer(handle(action, request, projectFolder));
    }

    void hold(const std::shared_ptr<Session>& session, std::int64_t ms,
              CodingProcesses::Answer answer) {
        // A session holds one poll at a time. An earlier one is answered now, so no caller is left
        // waiting for ever.
        releaseHeld(*session);
        session->heldPoll = std::move(answer);
        session->heldTimer =
            queue.after(static_cast<double>(ms) / 1000,
                        [core = weak_from_this(), target = std::weak_ptr<Session>(session)] {
                            auto self = core.lock();
                            auto live = target.lock();
                            if (!self || !live) return;
                            // This timer has already fired, so its id is cleared before
                            // releaseHeld could try to cancel it.
                            live->heldTimer.reset();
                            self->releaseHeld(*live);
                        });
    }

    // The held poll, if any, gets what there is now.
    void releaseHeld(Session& session) {
        if (!session.heldPoll) return;
        if (session.heldTimer) queue.cancel(*session.heldTimer);
        session.heldTimer.reset();
        // The answer leaves the session before it is called, so that a new poll held from inside
        // the answer is not wiped afterwards.
        const auto answer = std::move(session.heldPoll);
        session.heldPoll = nullptr;
        answer(snapshot(session));
    }

    // Start

    Result<json> start(const json& request, const std::optional<std::string>& projectFolder) {
        // Finished sessions do not count towards the limit. They stay listed so that their last
        // output and status can still be polled.
        const auto running = std::count_if(sessions.begin(), sessions.end(), [](const auto& entry) {
            return entry.second->running();
        });
        if (closed || static_cast<std::size_t>(running) >= max_running)
            return fail("Close a running process before starting another.");
        // Fewer than 8 sessions are running at this point, so pruning a list of 16 leaves at most
        // 7. A poll for a pruned id then gets gone_message.
        if (sessions.size() >= prune_at)
            std::erase_if(sessions, [](const auto& entry) { return !entry.second->running(); });
        auto plan = coding::planStart(request, projectFolder, home, skyferryEngineScript);
        if (!plan) return plan.failure();

        // From here on, each early return closes what was opened so far, so the failure branches
        // need no clean-up of their own.
        OpenedDescriptors opened;
        std::array<int, 3> childEnds{};
        int input = -1, output = -1, errors = -1;
        if (plan->terminal) {
            auto pair = coding::openTerminalPair(plan->size);
            if (!pair) return pair.failure();
            opened.fds = {pair->primary, pair->secondary};
            // Input gets its own duplicate of the primary side, so input and output can be closed
            // separately. The lower bound 3 keeps it off the standard descriptors.
            input = ::fcntl(pair->primary, F_DUPFD_CLOEXEC, 3);
            if (input < 0) return systemFailure("Could not duplicate terminal input: ", errno);
            opened.fds.push_back(input);
            output = pair->primary;
            // All three standard streams of the child are the terminal. `errors` stays -1, which
            // later leaves the session without a separate error output.
            childEnds = {pair->secondary, pair->secondary, pair->secondary};
        } else {
            base::Pipe pipes[3];
            for (auto& pipe : pipes) {
                auto made = base::makePipe();
                if (!made)
                    return systemFailure("Could not create a process pipe: ", made.failure().code);
                pipe = *made;
                // Listed straight after each pipe is made, so a failure on the second or third
                // still closes the earlier ones.
                opened.fds.push_back(pipe.read);
                opened.fds.push_back(pipe.write);
            }
            input = pipes[0].write;
            output = pipes[1].read;
            errors = pipes[2].read;
            childEnds = {pipes[0].read, pipes[1].write, pipes[2].write};
        }
        // Every descriptor was made close-on-exec at birth; this confirms it.
        for (int fd : opened.fds)
            if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
                return systemFailure("Could not configure a process descriptor: ", errno);
        // Only the parent's ends become nonblocking. They are used on the queue's thread, where
        // one blocked read or write would hold up every session.
        for (int fd : {input, output, errors}) {
            if (fd < 0) continue;
            if (auto done = makeNonBlocking(fd); !done) return done.failure();
        }

        base::ChildLaunch launch;
        launch.program = launcher;
        // The launcher is the program that is spawned; it receives the mode and then the planned
        // command with its arguments.
        launch.arguments = {launcher, plan->terminal ? "tty" : "pipe"};
        launch.arguments.insert(launch.arguments.end(), plan->program.begin(), plan->program.end());
        launch.environment = childEnvironment(plan->terminal);
        launch.descriptors = childEnds;
        launch.workingFolder = plan->workingFolder;
        auto pid = base::spawnChild(launch);
        if (!pid) return systemFailure("Could not start the process: ", pid.failure().code);

        auto session = std::make_shared<Session>();
        session->pid = *pid;
        session->terminal = plan->terminal;
        session->input = input;
        session->out = std::make_shared<Output>();
        session->out->fd = output;
        // The session now owns the parent's ends. The child's ends stay listed and are closed on
        // return; if the parent kept a pipe's write end open, its reader would never see end of
        // file.
        opened.keep(input);
        opened.keep(output);
        if (errors >= 0) {
            session->err = std::make_shared<Output>();
            session->err->fd = errors;
            opened.keep(errors);
        }
        std::string id = newWindowId();
        sessions.emplace_back(id, session);
        attachOutput(session, session->out);
        if (session->err) attachOutput(session, session->err);
        startReaper();
        return json{{"id", id}, {"directory", plan->workingFolder}};
    }

    // Input and output

    Result<json> write(Session& session, const json& request) {
        const auto data = request.find("data");
        if (data == request.end() || !data->is_string() ||
            data->get_ref<const std::string&>().size() > max_data_text)
            return fail("Invalid process input.");
        auto bytes = base::decodeBase64Strict(data->get_ref<const std::string&>());
        if (!bytes || bytes->size() > max_pending_input) return fail("Invalid process input.");
        if (session.input < 0 || session.stopping) return fail("The process input is closed.");
        // Input is taken whole or refused whole: with 200000 bytes waiting, another 70000 would
        // make 270000, so none of them is queued.
        if (session.writes.size() + bytes->size() > max_pending_input)
            return fail("The process is not ready for more input.");
        session.writes += *bytes;
        // Sends what the child accepts now. True means the input was accepted here, not that the
        // child has read it.
        writeInput(session);
        return json(true);
    }

    // May be called repeatedly. The -1 marks the input as closed for write, resize and a pending
    // retry, and bytes not yet sent are discarded.
    void closeInput(Session& session) {
        if (session.input >= 0) ::close(session.input);
        session.input = -1;
        session.writes.clear();
    }

    // Writes until the buffer is empty or the child's side is full, then tries again after 20 ms.
    // Partial writes remove only the bytes that went out, so order is kept.
    void writeInput(Session& session) {
        while (session.input >= 0 && !session.writes.empty()) {
            const ssize_t count =
                ::write(session.input, session.writes.data(), session.writes.size());
            if (count > 0) {
                session.writes.erase(0, static_cast<std::size_t>(count));
            } else if (count == 0 || errno == EAGAIN) {
                // One retry per session is enough, since it sends the whole buffer, including
                // input added in the meantime.
                if (!session.retryQueued) {
                    session.retryQueued = true;
                    queue.after(write_retry_seconds,
                                [core = weak_from_this(), target = findShared(session)] {
                                    auto self = core.lock();
                                    auto live = target.lock();
                                    if (!self || !live) return;
                                    live->retryQueued = false;
                                    self->writeInput(*live);
                                });
                }
                return;
            } else if (errno != EINTR) {
                // Any other error ends the input for good; the closed descriptor also ends this
                // loop.
                closeInput(session);
            }
        }
    }

    // Turns a plain reference back into a weak pointer that a timer can hold. A session that is no
    // longer listed gives an empty one, and the timer then does nothing.
    std::weak_ptr<Session> findShared(const Session& session) {
        for (auto& entry : sessions)
            if (entry.second.get() == &session) return entry.second;
        return {};
    }

    void attachOutput(const std::shared_ptr<Session>& session,
                      const std::shared_ptr<Output>& output) {
        output->reader = queue.addReadSource(output->fd, [core = weak_from_this(),
                                                          owner = std::weak_ptr<Session>(session),
                                                          target = std::weak_ptr<Output>(output)] {
            auto self = core.lock();
            auto live = target.lock();
            if (!self || !live) return;
            self->readAvailable(*live, event_budget);
            // End of file alone is not news: a held poll then waits for its timer or until the
            // process is reaped.
            if (auto session = owner.lock(); session && session->hasNews())
                self->releaseHeld(*session);
        });
    }

    void endOutput(Output& output) {
        if (!output.reader) return;
        // The source goes before the descriptor is closed, because the system may give the same
        // number to the next file opened. A second call finds no reader and does nothing.
        queue.removeReadSource(*output.reader);
        output.reader.reset();
        ::close(output.fd);
        output.fd = -1;
    }

    // Reads until the output is drained, the budget is spent or the stream ends. The budget keeps
    // a fast child from occupying the queue; endOutput clears the reader, which stops the loop.
    void readAvailable(Output& output, std::size_t budget) {
        char scratch[read_piece];
        while (output.reader && budget > 0) {
            const ssize_t count = ::read(output.fd, scratch, std::min(budget, sizeof scratch));
            if (count > 0) {
                output.bytes.append(scratch, static_cast<std::size_t>(count));
                budget -= static_cast<std::size_t>(count);
                if (output.bytes.size() > trimmed_output) dropOldest(output);
            } else if (count < 0 && errno == EAGAIN) {
                return;
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else {
                // End of file, or the terminal's error once the child side is gone.
                endOutput(output);
            }
        }
    }

    static void dropOldest(Output& output) {
        if (output.bytes.size() <= kept_output) return;
        // At 1310721 bytes, the first size past trimmed_output, this cuts 262145 and leaves
        // 1048576.
        const std::size_t cut = output.bytes.size() - kept_output;
        output.bytes.erase(0, cut);
        output.dropped += cut;
    }

    // Hands over the output and empties it, so each byte is reported once and the next poll starts
    // from there. The status and signal stay in the session and are repeated in later polls.
    json snapshot(Session& session) {
        for (Output* output : {session.out.get(), session.err.get()})
            if (output) dropOldest(*output);
        std::string data;
        appendBase64(data, session.out->bytes);
        std::string errors;
        if (session.err) appendBase64(errors, session.err->bytes);
        json reply{{"running", session.running()}, {"data", data}, {"stderr", errors}};
        const std::uint64_t dropped =
            session.out->dropped + (session.err ? session.err->dropped : 0);
        if (dropped > 0) reply["dropped"] = dropped;
        if (session.status) reply["status"] = *session.status;
        if (session.signal) reply["signal"] = *session.signal;
        for (Output* output : {session.out.get(), session.err.get()}) {
            if (!output) continue;
            output->bytes.clear();
            // clear() keeps the capacity, which may be over a megabyte after a burst; this asks
            // for it back.
            output->bytes.shrink_to_fit();
            output->dropped = 0;
        }
        return reply;
    }

    Result<json> resize(Session& session, const json& request) {
        // Pipes have no size and a closed terminal needs none, so both cases count as success.
        if (!session.terminal || session.input < 0) return json(true);
        auto size = coding::terminalSize(request);
        if (!size) return size.failure();
        winsize window{};
        window.ws_col = size->columns;
        window.ws_row = size->rows;
        // The input is a duplicate of the terminal's primary side, so the size set through it
        // applies to the child's terminal.
        if (::ioctl(session.input, TIOCSWINSZ, &window) != 0)
            return systemFailure("Could not resize the terminal: ", errno);
        return json(true);
    }

    // Stopping and reaping

    void stop(Session& session) {
        // A repeated stop changes nothing, so it cannot push back the moment of the forced kill.
        if (!session.running() || session.stopping) return;
        session.stopping = true;
        session.forceStopAt = Clock::now() + grace_time;
        // Only asks the processes to end. SIGKILL follows from reapPass once the grace time is
        // over.
        coding::signalSession(session.pid, SIGTERM);
        closeInput(session);
    }

    void startReaper() {
        // A set `reaper` means a pass is already scheduled, so several starts share one chain of
        // passes.
        if (reaper) return;
        reaper = queue.after(0, [core = weak_from_this()] {
            if (auto self = core.lock()) self->reapPass();
        });
    }

    void reapPass() {
        // The timer that led here is spent. Clearing it first lets this pass schedule the next
        // one.
        reaper.reset();
        for (auto& [id, session] : sessions) {
            if (!session->running()) continue;
            if (session->forceStopAt) {
                // During the grace time the child is not waited for, even if it has exited. Until
                // then its pid cannot be reused, so the later SIGKILL cannot reach an unrelated
                // process.
                if (Clock::now() < *session->forceStopAt) continue;
                coding::signalSession(session->pid, SIGKILL);
                session->forceStopAt.reset();
            }
            int status = 0;
            // WNOHANG gives 0 for a child that still runs, which matches no branch below and
            // leaves it for the next pass.
            const pid_t done = ::waitpid(session->pid, &status, WNOHANG);
            if (done == session->pid) {
                if (WIFEXITED(status)) {
                    finish(*session, WEXITSTATUS(status));
                } else if (WIFSIGNALED(status)) {
                    session->signal = WTERMSIG(status);
                    // Follows the shell's convention: a child killed by SIGKILL, signal 9, reports
                    // status 137, with 9 in `signal`.
                    finish(*session, 128 + WTERMSIG(status));
                }
            } else if (done < 0 && errno == ECHILD) {
                // The child is no longer there to wait for, so its exit status is unknown and -1
                // stands for it.
                finish(*session, -1);
            }
        }
        const bool anyRunning =
            std::any_of(sessions.begin(), sessions.end(),
                        [](const auto& entry) { return entry.second->running(); });
        // With nothing running the chain ends, and the next start begins a new one.
        if (anyRunning)
            reaper = queue.after(reaper_seconds, [core = weak_from_this()] {
                if (auto self = core.lock()) self->reapPass();
            });
    }

    // The order matters: remaining output is read before its descriptor is closed, and the status
    // is set before the held poll is answered, so that poll carries both the last bytes and the
    // exit.
    void finish(Session& session, int status) {
        for (Output* output : {session.out.get(), session.err.get()}) {
            if (!output) continue;
            readAvailable(*output, final_drain);
            endOutput(*output);
        }
        closeInput(session);
        session.status = status;
        releaseHeld(session);
    }

    // Ends every session at once, without a grace time, and fails held polls so that their callers
    // do not wait on. The killed children are not reaped here; the returned pids are the caller's
    // to wait for.
    std::vector<pid_t> closeAll() {
        std::vector<pid_t> killed;
        for (auto& [id, session] : sessions) {
            if (session->running()) {
                coding::signalSession(session->pid, SIGKILL);
                killed.push_back(session->pid);
            }
            closeInput(*session);
            for (Output* output : {session->out.get(), session->err.get()})
                if (output) endOutput(*output);
            if (session->heldTimer) queue.cancel(*session->heldTimer);
            if (const auto answer = std::move(session->heldPoll)) answer(fail(gone_message));
        }
        if (reaper) queue.cancel(*reaper);
        reaper.reset();
        sessions.clear();
        return killed;
    }
};

// The core is built from launcher_ and *queue_, so both members must be initialised before core_.
CodingProcesses::CodingProcesses(std::string sessionLauncher, std::string homeFolder,
                                 std::optional<std::string> skyferryEngineScript)
    : launcher_(std::move(sessionLauncher)),
      queue_(std::make_unique<platform::SerialQueue>("coding-processes")),
      core_(std::make_shared<Core>(*queue_, launcher_,
                                   homeFolder.empty() ? homeFolderPath() : std::move(homeFolder),
                                   std::move(skyferryEngineScript))) {}

CodingProcesses::~CodingProcesses() {
    // Set on the queue ahead of the shutdown, so that a start still waiting there is refused and
    // leaves no child behind.
    queue_->sync([this] { core_->closed = true; });
    shutDown();
    // Tasks still queued run against the closed core before the queue's thread ends.
    queue_.reset();
}

bool CodingProcesses::isRequestAction(std::string_view action) {
    return std::find(std::begin(request_actions), std::end(request_actions), action) !=
           std::end(request_actions);
}

// Runs on the calling thread, not through the queue. The sessions are also changed by callbacks on
// the queue, so the caller has to be there already; the same holds for serve.
Result<nlohmann::json> CodingProcesses::handle(const std::string& action,
                                               const nlohmann::json& request,
                                               const std::optional<std::string>& projectFolder) {
    return core_->handle(action, request, projectFolder);
}

void CodingProcesses::serve(const std::string& action, const nlohmann::json& request,
                            const std::optional<std::string>& projectFolder, Answer answer) {
    core_->serve(action, request, projectFolder, std::move(answer));
}

std::vector<pid_t> CodingProcesses::closeAll() {
    std::vector<pid_t> killed;
    // Waits for the queue, so a call from the queue's own thread would never return.
    queue_->sync([&] { killed = core_->closeAll(); });
    return killed;
}

void CodingProcesses::reapBlocking(pid_t pid) {
    // Only an interrupted wait is repeated; any other error, such as a child already reaped, ends
    // the loop.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void CodingProcesses::shutDown() {
    // One thread per child: a pool could be held up by a child stuck in the kernel.
    for (pid_t pid : closeAll())
        std::thread([pid] { reapBlocking(pid); }).detach();
}

} // namespace gwpp
