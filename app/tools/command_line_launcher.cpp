/*
 * Checks a launcher script and publishes it in a folder as an executable command. The script is
 * written in full to a temporary file beside the target, then hard-linked to the final name, and
 * the temporary name is removed whether or not that worked. An identical command already in place
 * counts as success; anything else under that name is refused. Errors of the system carry their
 * errno, the launcher's own carry a sentence for the user.
 */
#include "tools/command_line_launcher.hpp"

#include "base/file_reading.hpp"
#include "base/random_uuid.hpp"
#include "base/unique_fd.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::launcher {

namespace {

Failure launcherFailure(std::string message) {
    return Failure{std::move(message), launcher_error_domain, 1};
}

Failure systemFailure(int error) {
    return Failure{std::strerror(error), "POSIX", error};
}

// The whole file when it is a regular file of at most `limit` bytes; larger reads as limit + 1.
Result<std::string> readAtMost(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    base::UniqueFd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.get() < 0) return systemFailure(errno);
    return base::readUpTo(file.get(), limit + 1);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop drops what was taken and goes on;
        // an interrupted call is simply repeated.
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool isSameLauncher(const std::string& target, const struct stat& status, std::string_view script) {
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != script.size() ||
        ::access(target.c_str(), X_OK) != 0)
        return false;
    // One byte beyond the limit is enough to tell a longer file: for a 100-byte script, a target
    // that has grown to 150 bytes reads as 101 and compares unequal.
    const auto bytes = readAtMost(target, script.size());
    return bytes && *bytes == script;
}

} // namespace

Result<std::string> installScript(const std::string& resource, const std::string& folder) {
    auto script = readAtMost(resource, max_script_bytes);
    if (!script) return script.failure();
    if (script->size() > max_script_bytes || !script->starts_with(script_header))
        return launcherFailure("The bundled command-line launcher is unavailable. Reinstall "
                               "Glyphwick++ and try again.");
    return install(*script, command_name, folder);
}

Result<std::string> install(std::string_view script, const std::string& name,
                            const std::string& folder) {
    char resolved[PATH_MAX];
    struct stat folderStatus {};
    if (!::realpath(folder.c_str(), resolved) || ::stat(resolved, &folderStatus) != 0 ||
        !S_ISDIR(folderStatus.st_mode))
        return launcherFailure("Choose an existing bin directory for the launcher.");
    const std::string directory = resolved;
    // For the root folder the directory part is dropped, giving "/glyphwick" and not
    // "//glyphwick".
    const std::string target = (directory == "/" ? "" : directory) + "/" + name;

    struct stat existing {};
    // lstat does not follow links, so even a dangling symlink counts as an existing item.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (isSameLauncher(target, existing, script)) return target;
        return launcherFailure("An item named " + name +
                               " already exists in this folder and differs from this launcher. "
                               "Choose another bin directory.");
    }
    if (errno != ENOENT) return systemFailure(errno);

    // The temporary file sits in the target's own directory because a hard link cannot cross file
    // systems.
    const std::string temporary =
        (directory == "/" ? "" : directory) + "/.glyphwick-install-" + base::upperCaseUuid();
    int error = 0;
    {
        base::UniqueFd file{
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.get() < 0) return systemFailure(errno);
        // Flushed before it is linked in, so a crash never leaves an empty command.
        if (!writeAll(file.get(), script) || ::fchmod(file.get(), 0755) != 0 ||
            ::fsync(file.get()) != 0)
            error = errno ? errno : EIO;
    }
    // link fails with EEXIST if the name was taken since the lstat above, where a rename would
    // overwrite it. The error is kept in a variable because unlink may change errno.
    if (error == 0 && ::link(temporary.c_str(), target.c_str()) != 0) error = errno;
    ::unlink(temporary.c_str());
    if (error != 0) return systemFailure(error);
    return target;
}

std::string defaultFolder(const std::string& home) {
    const std::string local = home + "/.local/bin";
    struct stat status {};
    return ::lstat(local.c_str(), &status) == 0 ? local : home;
}

} // namespace gwpp::launcher
