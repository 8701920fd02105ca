/*
 * Asks git for a repository's folders and settings, then builds a short-lived folder that takes
 * the place of its common git folder. Repository::open collects the data through the runner, with
 * parseSettings reading the config list. withIsolatedFolder links the shared entries into a new
 * folder, writes a small config there and hands the matching environment to the caller's work. A
 * fixed set of core settings can go back in through configArguments, as command-line options.
 */
#include "project/git/git_repository.hpp"

#include "base/app_error.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "project/git/git_paths.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

namespace gwpp::git {

namespace {

constexpr std::size_t folder_cap = 16384;
constexpr std::size_t settings_cap = 262144;

// Spelled in lower case because git prints section and variable names so, and configArguments
// looks them up exactly.
constexpr const char* copied_settings[] = {
    "core.filemode",     "core.ignorecase", "core.precomposeunicode", "core.autocrlf",  "core.eol",
    "core.excludesfile", "core.symlinks",   "core.trustctime",        "core.checkstat",
};

constexpr const char* shared_entries[] = {"objects", "refs",    "packed-refs",
                                          "info",    "shallow", "reftable"};

[[noreturn]] void throwSystem(int error) {
    throw std::runtime_error(std::strerror(error));
}

// A random UUID in its 36-character upper-case form.
std::string randomUuid() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

// Links inside are removed as links; their targets (the repository's own folders) are not entered.
void removeTemporary(const std::string& folder) {
    // A failed removal is reported in the error code instead of being thrown, so in the catch
    // block of withIsolatedFolder the first error is the one that reaches the caller.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void writeFile(const std::string& path, const std::string& text) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throwSystem(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the cause of the failed write is kept first.
            const int error = errno;
            ::close(fd);
            throwSystem(error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throwSystem(errno);
}

std::string valueOr(const std::map<std::string, std::string>& config, const std::string& key) {
    const auto found = config.find(key);
    return found == config.end() ? std::string() : found->second;
}

} // namespace

std::map<std::string, std::string> parseSettings(std::string_view output) {
    std::map<std::string, std::string> settings;
    std::size_t start = 0;
    // The list ends with a NUL, so the last piece is empty and is skipped. A key that comes again
    // overwrites the earlier value: "a.b\nfirst\0a.b\nsecond\0" leaves a.b as "second".
    while (start <= output.size()) {
        const auto end = output.find('\0', start);
        const auto piece =
            output.substr(start, end == std::string_view::npos ? output.npos : end - start);
        if (!piece.empty() && documents::codecs::isValidUtf8(piece)) {
            // Only the first line feed divides key from value, as a value can hold more:
            // "k\nline1\nline2" gives k the value "line1\nline2".
            const auto feed = piece.find('\n');
            if (feed == std::string_view::npos)
                settings[std::string(piece)] = "true";
            else
                settings[std::string(piece.substr(0, feed))] = std::string(piece.substr(feed + 1));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return settings;
}

Repository Repository::open(const Runner& runner, const std::string& root) {
    const auto gitLine =
        outputLine(runner.run(root, {"rev-parse", "--absolute-git-dir"}, folder_cap));
    const auto commonLine = outputLine(
        runner.run(root, {"rev-parse", "--path-format=absolute", "--git-common-dir"}, folder_cap));
    // Output that outputLine refuses, or that is not an absolute path, ends as an empty optional
    // and fails the open below. In a linked worktree the two folders differ: HEAD and index lie in
    // the first, objects and shared refs in the second.
    const auto gitDirectory = gitLine ? resolvedFolder(*gitLine) : std::nullopt;
    const auto commonDirectory = commonLine ? resolvedFolder(*commonLine) : std::nullopt;
    if (!gitDirectory || !commonDirectory)
        throw makeError("Git could not open this repository.", git_error_domain);
    const auto settings =
        runner.run(root, {"config", "--null", "--list", "--includes"}, settings_cap);
    if (settings.status != 0 || settings.tooLarge)
        throw makeError("Git could not read this repository's settings.", git_error_domain);
    return {root, *gitDirectory, *commonDirectory, parseSettings(settings.data)};
}

std::vector<std::string> configArguments(const Repository& repository) {
    std::vector<std::string> arguments;
    for (const char* key : copied_settings) {
        const auto found = repository.config.find(key);
        if (found == repository.config.end()) continue;
        arguments.emplace_back("-c");
        arguments.push_back(std::string(key) + "=" + found->second);
    }
    return arguments;
}

std::string isolatedConfigText(const std::map<std::string, std::string>& config) {
    // The comparison is exact, so an absent key or another spelling such as "SHA256" gives sha1.
    // The text is built from the constants here, not from the repository's own values.
    const std::string objectFormat =
        valueOr(config, "extensions.objectformat") == "sha256" ? "sha256" : "sha1";
    const std::string refStorage =
        valueOr(config, "extensions.refstorage") == "reftable" ? "reftable" : "files";
    // Version 1 is the format in which git honours these extensions, so one non-default value
    // raises the version, and objectFormat is then written even when it is sha1.
    const bool extended = objectFormat == "sha256" || refStorage == "reftable";
    std::string text = "[core]\nrepositoryformatversion = ";
    text += extended ? "1\n" : "0\n";
    if (extended)
        // The system's git refuses any extension it does not know, and one without reftable
        // support does not know refStorage: "files", its default, is left unsaid.
        text += "[extensions]\nobjectFormat = " + objectFormat + "\n" +
                (refStorage == "files" ? "" : "refStorage = " + refStorage + "\n");
    return text;
}

std::string temporaryFolder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

void withIsolatedFolder(const Repository& repository, const std::string& temporaryFolder,
                        const std::function<void(const std::vector<EnvironmentPair>&)>& work) {
    const std::string folder = temporaryFolder + "/Glyphwick-Git-" + randomUuid();
    // mkdir fails on an existing name, so a folder that is already there is not taken over. It
    // stands outside the try: until it succeeds there is nothing to remove.
    if (::mkdir(folder.c_str(), 0700) != 0) throwSystem(errno);
    // Permissions exactly 0700 whatever the umask.
    ::chmod(folder.c_str(), 0700);
    try {
        for (const char* entry : shared_entries) {
            const std::string target = repository.commonDirectory + "/" + entry;
            const std::string link = folder + "/" + entry;
            // symlink does not look at the target, so entries the repository lacks, such as
            // shallow or reftable, become dangling links without an error.
            if (::symlink(target.c_str(), link.c_str()) != 0) throwSystem(errno);
        }
        writeFile(folder + "/config", isolatedConfigText(repository.config));
        // GIT_DIR still supplies HEAD and the index, while git looks for config, objects and refs
        // in the new folder. The environment is of use only while work runs, since the folder is
        // removed right after, also when work throws.
        work({{"GIT_DIR", repository.gitDirectory},
              {"GIT_COMMON_DIR", folder},
              {"GIT_WORK_TREE", repository.root},
              {"GIT_CONFIG_GLOBAL", "/dev/null"},
              {"GIT_CONFIG_NOSYSTEM", "1"},
              {"GIT_ATTR_NOSYSTEM", "1"}});
    } catch (...) {
        removeTemporary(folder);
        throw;
    }
    removeTemporary(folder);
}

} // namespace gwpp::git
