/*
 * Finds a usable command-line program by walking an ordered folder list and comparing what it
 * meets with known launcher texts. The search starts in locate, which joins fixed folders with the
 * absolute PATH entries and hands them to locateIn; that resolves links, reads the head of the
 * file and passes over launchers that cannot serve. Separately, managedRuntimeCommand builds a
 * command line from a prepared runtime whose script matches the shipped one. The functions share
 * no mutable state and need no call order.
 */
#include "tools/skyferry/skyferry_cli.hpp"

#include "base/file_reading.hpp"
#include "base/lossy_utf8.hpp"
#include "base/xdg_folders.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::skyferry {

// Compared byte for byte by isManagedLauncher, so an edit here, even to spacing, stops existing
// launchers from being recognised. The first case pattern empties a version that is blank, starts
// or ends with a dot, holds two dots in a row or has a character other than digits and dots:
// "2.6.21" passes, "../x" does not, which keeps the path inside the root.
const std::string_view managed_launcher_script =
    "#!/bin/sh\n"
    "# Inkhollow++ managed Skyferry launcher v1\n"
    "root=\"${HOME:?}/Library/Application Support/Inkhollow++/Skyferry\"\n"
    "version=\n"
    "if [ -r \"$root/current-version\" ]; then\n"
    "    IFS= read -r version < \"$root/current-version\"\n"
    "fi\n"
    "case \"$version\" in\n"
    "    ''|.*|*..*|*.|*[!0-9.]*) version= ;;\n"
    "esac\n"
    "runtime=\"$root/$version\"\n"
    "if [ -z \"$version\" ] || [ ! -f \"$runtime/ready\" ] || [ ! -x "
    "\"$runtime/runtime/bin/python3\" ] || [ ! -f \"$runtime/engine.py\" ]; then\n"
    "    printf '%s\\n' 'Open Inkhollow++ to prepare Skyferry.' >&2\n"
    "    exit 1\n"
    "fi\n"
    "case \"${1:-}\" in\n"
    "    -h|--help|help|docs|doc|--docs|manual) set -- --in-daemon \"$@\" ;;\n"
    "esac\n"
    "exec \"$runtime/runtime/bin/python3\" -I \"$runtime/engine.py\" \"$@\"\n";

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> readWhole(const std::string& path, std::size_t limit) {
    auto handle = base::openForReading(path);
    if (!handle) return std::nullopt;
    struct stat status {};
    if (::fstat(handle->fd(), &status) != 0 || static_cast<std::size_t>(status.st_size) > limit)
        return std::nullopt;
    // Asking for one byte beyond the measured size exposes growth after fstat: when the size
    // equals the limit, that byte pushes the result over it and the read is refused.
    auto bytes = base::readUpTo(handle->fd(), static_cast<std::size_t>(status.st_size) + 1);
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return std::move(*bytes);
}

bool headHoldsLauncherText(const std::string& head) {
    return head.find(legacy_launcher_marker) != std::string::npos ||
           head.find(per_user_launcher_header) != std::string::npos;
}

} // namespace

std::optional<std::string> bundleResource(const std::string& resourcesFolder, const char* name) {
    std::string path = resourcesFolder + "/" + name;
    if (!isRegularFile(path)) return std::nullopt;
    return path;
}

std::string searchPath() {
    const char* value = std::getenv("PATH");
    return value ? value : "";
}

std::string readText(const std::string& path) {
    auto handle = base::openForReading(path);
    if (!handle) return {};
    std::string bytes(head_bytes, '\0');
    std::size_t filled = 0;
    // A read may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. An error part way drops what was already read.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(handle->fd(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) return {};
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return base::replacingInvalidUtf8(bytes);
}

bool isManagedLauncher(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 ||
        static_cast<std::size_t>(status.st_size) != managed_launcher_script.size())
        return false;
    const auto bytes = readWhole(path, managed_launcher_script.size());
    return bytes && *bytes == managed_launcher_script;
}

bool agentInstalled(const std::string& home) {
    return isExecutableFile(home + "/.skyferry/runtime/bin/python3") &&
           isRegularFile(home + "/.skyferry/engine");
}

std::string managedRuntimeFolder() {
    return base::supportFolder() + "/Skyferry";
}

std::optional<std::vector<std::string>>
managedRuntimeCommand(const std::optional<std::string>& engineScript,
                      const std::string& runtimeFolder) {
    if (!engineScript) return std::nullopt;
    const std::string version = runtimeFolder + "/" + managed_runtime_version;
    struct stat ready {};
    // The marker counts by its presence alone: lstat does not follow a link, and the content is
    // not read.
    if (::lstat((version + "/ready").c_str(), &ready) != 0) return std::nullopt;
    const std::string python = version + "/runtime/bin/python3";
    const std::string engine = version + "/engine.py";
    if (!isExecutableFile(python) || !isRegularFile(engine)) return std::nullopt;
    constexpr std::size_t script_limit = 64 << 20;
    const auto shipped = readWhole(*engineScript, script_limit);
    const auto prepared = readWhole(engine, script_limit);
    if (!shipped || !prepared || *shipped != *prepared) return std::nullopt;
    // -I is Python's isolated mode, so PYTHON variables and the user's own site packages do not
    // affect the engine.
    return std::vector<std::string>{python, "-I", engine};
}

std::vector<std::string> candidateFolders(const std::string& home, const std::string& searchPath) {
    std::vector<std::string> folders{home + "/.local/bin", "/usr/local/bin", "/opt/homebrew/bin",
                                     home + "/bin"};
    for (auto& entry : absoluteSearchEntries(searchPath))
        folders.push_back(std::move(entry));
    return folders;
}

std::vector<std::string> absoluteSearchEntries(const std::string& searchPath) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The bound is inclusive so that the part after a final colon is taken too. "/a::b:/c" splits
    // into "/a", "", "b" and "/c", of which "/a" and "/c" stay; empty and relative entries would
    // depend on the current folder.
    while (start <= searchPath.size()) {
        const auto end = std::min(searchPath.find(':', start), searchPath.size());
        auto entry = searchPath.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/') entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

std::optional<std::string> locateIn(const std::vector<std::string>& folders,
                                    const std::string& home) {
    for (const auto& folder : folders) {
        const std::string candidate = folder + "/" + program_name;
        char resolved[PATH_MAX];
        if (!::realpath(candidate.c_str(), resolved)) continue;
        if (::access(resolved, X_OK) != 0 || !isRegularFile(resolved)) continue;
        if (isManagedLauncher(resolved)) continue;
        // A launcher with either known text is accepted only when the agent's files exist under
        // home; otherwise the search goes on to the next folder.
        if (headHoldsLauncherText(readText(resolved)) && !agentInstalled(home)) continue;
        // The unresolved path is returned, so later uses follow the link afresh even after its
        // target has been replaced.
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> locate(const std::string& home, const std::string& searchPath) {
    return locateIn(candidateFolders(home, searchPath), home);
}

bool holdsLegacyMarker(const std::string& path) {
    return readText(path).find(legacy_launcher_marker) != std::string::npos;
}

} // namespace gwpp::skyferry
