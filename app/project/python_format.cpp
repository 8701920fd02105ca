/*
 * Formats Python text by running black in a child process on a temporary copy. pythonFormat makes
 * a private folder for the run, runBlack writes the text there, starts the child and reads the
 * rewritten file back, and waitWithin limits how long that may take. The folder also holds black's
 * cache and its messages, and is removed whether the run succeeds or throws.
 */
#include "project/python_format.hpp"

#include "base/app_error.hpp"
#include "base/child_process.hpp"
#include "base/file_reading.hpp"
#include "base/random_uuid.hpp"
#include "base/remove_tree.hpp"
#include "base/unique_fd.hpp"
#include "bridge/documents/text_codecs.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

// After -c, sys.argv[1] is the modules folder. pop(1) takes it out and puts it first on the import
// path, so black sees only its own arguments, "--quiet" and the file.
constexpr const char* black_script = "import runpy, sys; sys.path.insert(0, sys.argv.pop(1)); "
                                     "runpy.run_module('black', run_name='__main__')";

[[noreturn]] void throwSystem(int error) {
    throw AppError(std::strerror(error), "POSIX", error);
}

// Makes each missing folder of the path, 0700; an existing one is kept as it is.
void makeFolders(const std::string& path) {
    // The search starts at 1 to pass over the leading slash: "/a/b" makes "/a", then "/a/b", where
    // no slash is left and the loop returns.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) throwSystem(errno);
        if (slash == std::string::npos) return;
    }
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each turn goes on from what is done.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // Interrupted by a signal before writing anything: try again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throwSystem(errno);
        done += static_cast<std::size_t>(wrote);
    }
}

void writeInput(const std::string& path, const std::string& text) {
    base::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0) throwSystem(errno);
    writeAll(file.get(), text);
}

std::vector<std::string> environmentWithCache(const std::string& folder) {
    auto environment = base::inheritedEnvironment();
    // An inherited entry is removed first, as two with the same name would leave it open which one
    // the child reads.
    std::erase_if(environment,
                  [](const std::string& entry) { return entry.starts_with("BLACK_CACHE_DIR="); });
    environment.push_back("BLACK_CACHE_DIR=" + folder);
    return environment;
}

// The wait status; after the limit the whole group is killed and none is returned. The child
// is reaped only after any signal to its group, so the group id cannot have been reused.
std::optional<int> waitWithin(pid_t pid, double seconds) {
    // A process descriptor becomes readable when the child exits, so poll can wait for that with a
    // time limit and without reaping the child.
    base::UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (handle.get() >= 0) {
        using Clock = std::chrono::steady_clock;
        // The steady clock keeps the limit unaffected by changes to the system time.
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                ::kill(-pid, SIGKILL);
                // Reaps the killed child, which would otherwise remain as a zombie.
                base::waitForChild(pid);
                return std::nullopt;
            }
            pollfd ready{handle.get(), POLLIN, 0};
            // left is rounded down, so one is added: with 1.7 ms to go it is 1 and poll waits up
            // to 2, not waking just short of the deadline. A timeout or an interrupted poll goes
            // round again and works out the time anew.
            if (::poll(&ready, 1, static_cast<int>(left) + 1) > 0) break;
        }
    }
    return base::waitForChild(pid);
}

std::string runBlack(const std::string& folder, const std::string& text,
                     const PythonFormatSettings& settings) {
    const std::string input = folder + "/input.py";
    const std::string errors = folder + "/error.txt";
    writeInput(input, text);
    pid_t pid = -1;
    {
        // The block closes this process's copies of both descriptors once the child has been
        // started.
        base::UniqueFd output(
            ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (output.get() < 0) throwSystem(errno);
        // Standard input is never the application's: black must not wait on it.
        base::UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (nothing.get() < 0) throwSystem(errno);

        base::ChildLaunch launch;
        launch.program = settings.python;
        // The first argument is the program's own name. -I makes Python ignore PYTHON variables
        // and the user's packages, so the script must add the modules folder itself; -B stops it
        // writing bytecode files.
        launch.arguments = {settings.python,        "-I",      "-B", "-c", black_script,
                            settings.modulesFolder, "--quiet", input};
        launch.environment = environmentWithCache(folder);
        // Standard input, output and error, in that order; the last two share error.txt.
        launch.descriptors = {nothing.get(), output.get(), output.get()};
        launch.workingFolder = folder;
        // waitWithin signals the group -pid, which exists only if the child leads its own group.
        launch.ownProcessGroup = true;
        pid = valueOrThrow(base::spawnChild(launch));
    }

    const auto status = waitWithin(pid, settings.limitSeconds);
    if (!status) throw makeError(python_format_too_long);
    // A child ended by a signal counts as failed too. The message is whatever black wrote, or a
    // fixed text when that file cannot be read.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        auto complaint = base::readRegularFile(errors);
        throw makeError(complaint ? complaint.value().bytes : python_format_failed);
    }
    // Black rewrites the file in place, so the result is found where the input was.
    auto formatted = valueOrThrow(base::readRegularFile(input)).bytes;
    if (!documents::codecs::isValidUtf8(formatted))
        throw AppError(std::strerror(EILSEQ), "POSIX", EILSEQ);
    return formatted;
}

} // namespace

// Takes the first variable that holds an absolute path; a relative or empty one is passed over, so
// the result never depends on the current folder.
std::string pythonFormatTempParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/Inkhollow++";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/Inkhollow++";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.cache/Inkhollow++";
}

std::string pythonFormat(const std::string& text, const PythonFormatSettings& settings) {
    makeFolders(settings.tempParent);
    // Plain mkdir, not makeFolders: a folder that already exists must be an error here, since this
    // run removes the folder at its end.
    const std::string folder = settings.tempParent + "/" + base::upperCaseUuid();
    if (::mkdir(folder.c_str(), 0700) != 0) throwSystem(errno);
    try {
        auto formatted = runBlack(folder, text, settings);
        // The result is already in memory, so the folder can go before the return.
        base::removeTree(folder);
        return formatted;
    } catch (...) {
        // Also removed on failure, since it holds a copy of the user's text; the error then goes
        // on unchanged.
        base::removeTree(folder);
        throw;
    }
}

} // namespace gwpp::project
