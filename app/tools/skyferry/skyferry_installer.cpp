/*
 * Downloads a setup script, runs it only if it equals a reference copy, and checks the result by
 * starting the installed program. runInstaller makes a private work folder and a log,
 * installInWorkFolder carries out the steps, and the folder is removed afterwards on success and
 * failure alike. The child programs write to that one log, from which logSummary picks a line for
 * the error message. A managed launcher is parked in the work folder during setup, so moveIfAbsent
 * has to put it back before the folder goes.
 */
#include "tools/skyferry/skyferry_installer.hpp"

#include "base/file_reading.hpp"
#include "base/lossy_utf8.hpp"
#include "base/random_uuid.hpp"
#include "base/remove_tree.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8_locale.hpp"
#include "tools/skyferry/skyferry_cli.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef GWPP_SKYFERRY_INSTALLER_URL
#define GWPP_SKYFERRY_INSTALLER_URL "https://install.skyferry.invalid/install.sh"
#endif

namespace gwpp::skyferry {

namespace {

constexpr std::size_t tail_bytes = 16'384;
constexpr std::size_t summary_characters = 260;

Failure systemFailure(int error) {
    return Failure{std::strerror(error), "POSIX", error};
}

// Reads a regular file of at most `limit` bytes without following a link at its name.
std::optional<std::string> readBounded(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO at this name; the S_ISREG test below then
    // refuses it.
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > limit)
        return std::nullopt;
    auto bytes = base::readUpTo(file.get(), limit + 1);
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return std::move(*bytes);
}

// A copy that keeps the mode, flushed before it counts. The target must not exist.
Result<Done> copyFile(const std::string& source, const std::string& target) {
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0) return systemFailure(errno);
    // O_EXCL makes the open fail if the name is taken, so the unlink calls below remove a file
    // made here, not one that was there before.
    base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              status.st_mode & 07777));
    if (out.get() < 0) return systemFailure(errno);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::unlink(target.c_str());
            return systemFailure(error);
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                const int error = errno;
                ::unlink(target.c_str());
                return systemFailure(error);
            }
            done += put;
        }
    }
    // The mode given to open is reduced by the umask, so 0755 under umask 077 would arrive as
    // 0700; fchmod sets it in full. The fsync comes before success is reported because moveFile
    // deletes the source on the strength of it.
    if (::fchmod(out.get(), status.st_mode & 07777) != 0 || ::fsync(out.get()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        return systemFailure(error);
    }
    return Done{};
}

// Moves the launcher aside. A temp folder on tmpfs is another file system: copy, then unlink.
Result<Done> moveFile(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) == 0) return Done{};
    if (errno != EXDEV) return systemFailure(errno);
    if (auto copied = copyFile(source, target); !copied) return copied;
    // If the source cannot be removed, the copy goes instead, so the failed move leaves the
    // launcher where it was.
    if (::unlink(source.c_str()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        return systemFailure(error);
    }
    return Done{};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Breaks a text into lines at every newline character the log may hold, dropping empty ones.
std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // Dropping empty lines makes "\r\n" a single break: the "\r" ends the line and the "\n" finds
    // nothing to store.
    const auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
        } else if (text.compare(i, 2, "\xC2\x85") == 0) {
            flush();
            // The loop's own increment covers the first byte, so i moves by one here and by two
            // for the three-byte separators below; otherwise their remaining bytes would begin the
            // next line.
            ++i;
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 ||
                   text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            flush();
            i += 2;
        } else {
            line.push_back(c);
        }
    }
    flush();
    return lines;
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    // Bytes of the form 10xxxxxx continue a character, so the inner loop takes them along and the
    // cut does not fall inside one. For a two-byte character followed by "a" and a count of 1, at
    // moves from 0 to 2.
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// One bounded step with the log as its output; its end, or the failure to start it.
struct Step {
    const SkyferryInstaller& recipe;
    const InstallerPlaces& places;
    int log;
    int null;
    const base::RunStopper* stopper;

    Result<base::BoundedRunEnd> run(std::string program, std::vector<std::string> arguments,
                                    std::chrono::milliseconds limit) const {
        base::ChildLaunch launch;
        // The name is copied here before it is moved into the arguments as argv[0]; in the other
        // order launch.program could end up empty.
        launch.program = program;
        launch.arguments = {std::move(program)};
        launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
        launch.environment = installerEnvironment(places.home, places.searchPath);
        // Standard input is /dev/null, so a program that asks a question reads end of file instead
        // of waiting. Output and errors both go to the log.
        launch.descriptors = {null, log, log};
        launch.workingFolder = places.home;
        return base::runBounded(std::move(launch), {limit, recipe.grace}, stopper);
    }
};

// The order is fixed: download, comparison, parking the old launcher, setup, trial start, restore.
// Failures up to the parking return at once; later ones pass through the restore.
Result<Done> installInWorkFolder(const SkyferryInstaller& recipe, const InstallerPlaces& places,
                                 const std::string& work, int log,
                                 const base::RunStopper* stopper) {
    base::UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null.get() < 0) return systemFailure(errno);
    const Step step{recipe, places, log, null.get(), stopper};
    const std::string logPath = work + "/install.log";
    const std::string script = work + "/" + recipe.fileName;

    // -q has to be the first argument for curl to skip the user's curlrc. The size cap of 524288
    // equals max_installer_bytes (512 * 1024). The 45 seconds of --max-time lie below the default
    // download limit of 50, so a slow transfer can end with curl's own error in the log before the
    // outer limit strikes.
    std::vector<std::string> download{
        "-q",         "-fsS", "--proto",        "=https", "--connect-timeout", "15",
        "--max-time", "45",   "--max-filesize", "524288", "--output",          script};
    download.insert(download.end(), recipe.extraDownloaderArguments.begin(),
                    recipe.extraDownloaderArguments.end());
    download.push_back(recipe.url);
    auto fetched = step.run(recipe.downloader, std::move(download), recipe.downloadLimit);
    if (!fetched) return fetched.failure();
    if (fetched->timedOut) return fail(timed_out_message);
    if (!fetched->succeeded()) return fail(download_failed_message + logSummary(logPath));

    // Only a regular file within the size curl was told to keep is compared; it runs only
    // when it is the reference byte for byte.
    const auto reference = readBounded(*places.reference, max_installer_bytes);
    if (!reference) return fail(reference_missing_message);
    const auto downloaded = readBounded(script, max_installer_bytes);
    if (!downloaded || *downloaded != *reference)
        return fail("The installer on " + recipe.host() +
                    " has changed. Update Glyphwick++ or install directly from Skyferry.");

    const std::string launcher = places.home + "/" + launcher_path_below_home;
    const std::string previous = work + "/previous-launcher";
    // Only an exact managed launcher is parked; a file with other content at this path is left for
    // the setup script to deal with.
    if (isManagedLauncher(launcher)) {
        if (auto moved = moveFile(launcher, previous); !moved) return moved;
    }
    // The lambda gathers the exits of the later steps into one value, so that moveIfAbsent runs
    // after each of them. With nothing parked, its lstat finds no source and it changes nothing.
    auto outcome = [&]() -> Result<Done> {
        std::vector<std::string> arguments = recipe.shellArguments;
        arguments.push_back(script);
        auto installed = step.run(recipe.shell, std::move(arguments), recipe.installLimit);
        if (!installed) return installed.failure();
        if (installed->timedOut) return fail(timed_out_message);
        if (!installed->succeeded()) return fail(setup_unfinished_message + logSummary(logPath));
        // A successful exit is not enough: the script must have left an executable regular file
        // here, and its head must not carry the legacy marker.
        if (!isExecutableFile(launcher) || holdsLegacyMarker(launcher))
            return fail(cannot_start_message);
        auto answered = step.run(launcher, {"--version"}, recipe.versionLimit);
        if (!answered) return answered.failure();
        if (answered->timedOut) return fail(timed_out_message);
        if (!answered->succeeded()) return fail(cannot_start_message);
        return Done{};
    }();
    // The old launcher comes back only when the run left none.
    moveIfAbsent(previous, launcher);
    return outcome;
}

} // namespace

const SkyferryInstaller& SkyferryInstaller::official() {
    static const SkyferryInstaller recipe = [] {
        SkyferryInstaller official;
        official.url = GWPP_SKYFERRY_INSTALLER_URL;
        return official;
    }();
    return recipe;
}

std::string SkyferryInstaller::host() const {
    const auto scheme = url.find("://");
    const auto start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> installerEnvironment(const std::string& home,
                                              const std::string& searchPath) {
    std::string absoluteEntries;
    for (const auto& entry : absoluteSearchEntries(searchPath))
        absoluteEntries += (absoluteEntries.empty() ? "" : ":") + entry;
    std::string path;
    // The fixed folders come first, so their programs win over others of the same name in the
    // user's PATH.
    for (const std::string& member :
         {std::string("/opt/homebrew/bin"), std::string("/usr/local/bin"), std::string("/usr/bin"),
          std::string("/bin"), std::string("/usr/sbin"), std::string("/sbin"), home + "/.local/bin",
          home + "/bin", absoluteEntries}) {
        // An empty member would leave a stray colon in PATH, which is read as the current folder.
        if (member.empty()) continue;
        path += (path.empty() ? "" : ":") + member;
    }
    return {"HOME=" + home, "PATH=" + path, "LANG=" + base::utf8LocaleName(), "NO_COLOR=1",
            "SKYFERRY_INSTALL_SOURCE=Glyphwick++"};
}

Result<Done> runInstaller(const SkyferryInstaller& recipe, const InstallerPlaces& places,
                          const base::RunStopper* stopper) {
    if (!places.reference) return fail(reference_missing_message);
    const std::string work =
        places.temporaryFolder + "/glyphwick-skyferry-" + base::upperCaseUuid();
    // mkdir fails on an existing name, so the folder is new, and 0700 keeps other ordinary users
    // out.
    if (::mkdir(work.c_str(), 0700) != 0) return systemFailure(errno);
    const int log = ::open((work + "/install.log").c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    // errno is read before a later call can change it. Without a log the run ends before anything
    // is downloaded.
    Result<Done> outcome = log < 0 ? Result<Done>(systemFailure(errno))
                                   : installInWorkFolder(recipe, places, work, log, stopper);
    if (log >= 0) ::close(log);
    base::removeTree(work);
    return outcome;
}

std::string logSummary(const std::string& logPath) {
    const auto tail = readToEnd(logPath);
    if (!tail) return {};
    const auto lines = logLines(*tail);
    if (lines.empty()) return {};
    auto chosen = lines.back();
    // The search goes backwards, so the last line that tells of a failure wins over ordinary
    // output after it: "error: a", "failed: b", "done" yields "failed: b". With no such line, the
    // last line stays chosen.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto lower = lowerAscii(*line);
        if (lower.find("error") != std::string::npos || lower.find("failed") != std::string::npos ||
            lower.find("not started") != std::string::npos) {
            chosen = *line;
            break;
        }
    }
    // The cut comes before the trimming, so leading blanks use up part of the 260 characters.
    auto kept = firstCharacters(chosen, summary_characters);
    const auto first = kept.find_first_not_of(" \t");
    if (first == std::string::npos) return " ";
    kept = kept.substr(first, kept.find_last_not_of(" \t") - first + 1);
    return " " + kept;
}

Result<std::string> readToEnd(const std::string& path) {
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return systemFailure(errno);
    const off_t size = ::lseek(file.get(), 0, SEEK_END);
    if (size < 0) return systemFailure(errno);
    // A file of 20,000 bytes is read from offset 3,616. That point may fall inside a character,
    // whose leftover bytes are replaced by the conversion below.
    const off_t from =
        size > static_cast<off_t>(tail_bytes) ? size - static_cast<off_t>(tail_bytes) : 0;
    if (::lseek(file.get(), from, SEEK_SET) < 0) return systemFailure(errno);
    auto bytes = base::readUpTo(file.get(), tail_bytes);
    if (!bytes) return bytes.failure();
    return base::replacingInvalidUtf8(*bytes);
}

Result<Done> moveIfAbsent(const std::string& source, const std::string& destination) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) return systemFailure(errno);
    // RENAME_NOREPLACE makes the test for a free name and the move one atomic step. A file already
    // there gives EEXIST, which reaches the caller as a failure.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return Done{};
    if (errno != EXDEV) return systemFailure(errno);
    // Across file systems: a private copy beside the destination, linked in only if the name
    // is still free.
    const std::string staged =
        folderOf(destination) + "/.skyferry-restore-" + base::upperCaseUuid();
    if (auto copied = copyFile(source, staged); !copied) return copied;
    // link fails if the destination exists, where a plain rename would replace it. It also needs
    // both names on one file system, hence the copy beside the destination.
    const int linked = ::link(staged.c_str(), destination.c_str());
    const int error = errno;
    ::unlink(staged.c_str());
    // The source is deleted only once the link exists; a failure before that leaves it untouched.
    if (linked != 0) return systemFailure(error);
    ::unlink(source.c_str());
    return Done{};
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : "/tmp";
}

} // namespace gwpp::skyferry
