/*
 * Builds the before and after texts of one file by asking Git for the blob in the last commit and
 * reading the working copy straight from disk. diffPair first ties both paths to the repository's
 * top folder, then fetches the committed side, then the working side, and decodes each. An absent
 * side becomes empty text, a side that cannot be shown as text turns the whole answer into the
 * binary form, and limits or failures throw in the Git error domain, apart from a failed read.
 */
#include "project/git/git_diff.hpp"

#include "base/app_error.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "project/git/git_paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::git {

using nlohmann::json;

namespace {

constexpr std::size_t head_cap = 256;
constexpr std::size_t entry_cap = 16384;
constexpr const char* choose_file_message = "Choose a changed file in this Git repository.";
constexpr const char* working_folder_message = "Git could not open the working folder.";
constexpr const char* working_limit_message =
    "This file exceeds the 5 MiB limit for Git comparison.";

[[noreturn]] void fail(const char* message) {
    throw makeError(message, git_error_domain);
}

// The non-empty pieces of the text between separators.
std::vector<std::string> pieces(std::string_view path, char separator = '/') {
    std::vector<std::string> list;
    std::size_t start = 0;
    // A trailing separator leaves start equal to the size, where substr is still valid and yields
    // an empty piece: "a//b/" gives "a" and "b".
    while (start <= path.size()) {
        const auto slash = path.find(separator, start);
        const auto piece = path.substr(start, slash == path.npos ? path.npos : slash - start);
        if (!piece.empty()) list.emplace_back(piece);
        if (slash == path.npos) break;
        start = slash + 1;
    }
    return list;
}

// Owns one descriptor. replace closes the old one, so a walk down a deep path holds just the
// current folder open.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    void replace(int next) {
        if (fd >= 0) ::close(fd);
        fd = next;
    }
};

std::string lossy(std::string_view bytes) {
    // Only ASCII is expected here (a type and an object id); anything else cannot match.
    std::string text;
    for (char c : bytes)
        text += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return text;
}

// The prefix must end in a slash, or "/repo2/a" would pass as a file of "/repo".
std::optional<std::string> relativeUnder(const std::string& prefix, const std::string& path) {
    if (!path.starts_with(prefix)) return std::nullopt;
    std::string relative = path.substr(prefix.size());
    if (!isSafeRelativePath(relative)) return std::nullopt;
    return relative;
}

json binaryForm(const std::string& base) {
    return {{"before", ""}, {"after", ""}, {"base", base}, {"binary", true}};
}

std::optional<std::string> decoded(const std::string& bytes) {
    auto text = documents::decode(bytes, std::nullopt, std::nullopt);
    if (!text) return std::nullopt;
    return text.value().text;
}

} // namespace

// Four outcomes: no commit yet gives empty bytes and "empty"; a path not in the commit gives empty
// bytes and "head"; something other than a file there gives no bytes; a file gives its content.
CommittedVersion committedVersion(const Runner& runner, const Repository& repository,
                                  const std::string& relative, const std::string& temporaryFolder) {
    CommittedVersion version;
    withIsolatedFolder(repository, temporaryFolder, [&](const auto& environment) {
        const auto head = runner.run(repository.root, {"rev-parse", "--verify", "HEAD^{commit}"},
                                     head_cap, environment);
        // Tested before the output is read, since a run cut short would otherwise look like a
        // repository without commits.
        if (head.signalled) fail("Git took too long to locate the last commit.");
        const auto commit = outputLine(head);
        if (!commit) {
            version = {std::string(), "empty"};
            return;
        }
        // Literal pathspecs keep a name such as "a[1].txt" from acting as a pattern, -z stops Git
        // from quoting unusual names, and --full-tree takes the path from the top of the tree.
        auto arguments = configArguments(repository);
        for (const std::string& argument :
             {std::string("--literal-pathspecs"), std::string("ls-tree"), std::string("-z"),
              std::string("--full-tree"), *commit, std::string("--"), relative})
            arguments.push_back(argument);
        const auto entry = runner.run(repository.root, arguments, entry_cap, environment);
        if (entry.status != 0 || entry.tooLarge)
            fail("Git could not locate the committed version.");
        if (entry.data.empty()) {
            version = {std::string(), "head"};
            return;
        }
        // An entry reads "100644 blob <id>", a tab, then the name. Cutting at the tab keeps spaces
        // in the name out of the split, leaving three words. A folder has "tree" and a submodule
        // "commit" as the second.
        const auto words =
            pieces(std::string_view(entry.data).substr(0, entry.data.find('\t')), ' ');
        if (words.size() != 3 || lossy(words[1]) != "blob") {
            version = {std::nullopt, "head"};
            return;
        }
        const auto blob = runner.run(repository.root, {"cat-file", "blob", lossy(words[2])},
                                     compare_limit, environment);
        if (blob.tooLarge)
            fail("The committed version exceeds the 5 MiB limit for Git comparison.");
        if (blob.signalled) fail("Git took too long to read the committed version.");
        if (blob.status != 0) fail("The committed version is unavailable locally.");
        version = {blob.data, "head"};
    });
    return version;
}

// The root may itself be reached through links, so it is resolved first. The walk then starts at
// "/" and opens each name relative to the folder already held, so renaming a parent midway cannot
// redirect it.
std::optional<std::string> readWorkingFile(const std::string& root, const std::string& relative) {
    const auto names = pieces(relative);
    if (names.empty()) fail(working_folder_message);
    char* real = ::realpath(root.c_str(), nullptr);
    if (!real) fail(working_folder_message);
    const std::string resolved = real;
    std::free(real);
    if (!documents::codecs::isValidUtf8(resolved)) fail(working_folder_message);

    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd current;
    current.fd = ::open("/", folder_flags);
    if (current.fd < 0) fail(working_folder_message);
    auto folders = pieces(resolved);
    folders.insert(folders.end(), names.begin(), names.end() - 1);
    for (const auto& name : folders) {
        const int next = ::openat(current.fd, name.c_str(), folder_flags);
        if (next < 0) {
            // A folder that is not there means the file is absent, which compares as empty text.
            if (errno == ENOENT || errno == ENOTDIR) return std::string();
            return std::nullopt;
        }
        current.replace(next);
    }
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; here it opens at once and
    // is turned away as not a regular file.
    Fd file;
    file.fd =
        ::openat(current.fd, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT) return std::string();
        if (errno == ELOOP) return std::nullopt;
        fail("Git could not read the working file.");
    }
    struct stat status {};
    // fstat asks about the open descriptor, so type and size belong to the very file that is read
    // next.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(status.st_size) > compare_limit) fail(working_limit_message);
    std::string bytes;
    std::string chunk(65536, '\0');
    while (bytes.size() <= compare_limit) {
        // Reads up to one byte past the limit, 5242881 in all, so a file that grew after fstat is
        // noticed. Exactly 5242880 bytes still pass. Inside the loop the wanted size is at least
        // 1, so a read of 0 means the end of the file.
        const std::size_t want = std::min(chunk.size(), compare_limit + 1 - bytes.size());
        const ssize_t got = ::read(file.fd, chunk.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::strerror(errno));
        }
        if (got == 0) break;
        bytes.append(chunk, 0, static_cast<std::size_t>(got));
    }
    if (bytes.size() > compare_limit) fail(working_limit_message);
    return bytes;
}

json diffPair(const Runner& runner, const std::string& root, const std::string& path,
              const std::optional<std::string>& previous, const std::string& temporaryFolder) {
    const auto repositoryTop = repositoryRoot(root);
    const auto resolvedRoot = resolvedFolder(root);
    // The given root must be the top of the repository, not a folder within it. As this top is
    // compared with the resolved root, paths must be spelled with the resolved folder too.
    if (!repositoryTop || !resolvedRoot || *repositoryTop != *resolvedRoot)
        fail(choose_file_message);
    // For a repository at "/" adding a slash would give "//", which no path starts with.
    const std::string prefix = *repositoryTop == "/" ? "/" : *repositoryTop + "/";
    const auto relative = relativeUnder(prefix, path);
    // For a renamed file the old name finds the committed text and the new name the working text;
    // without a previous path both are the same.
    const auto oldRelative = relativeUnder(prefix, previous.value_or(path));
    if (!relative || !oldRelative) fail(choose_file_message);

    const auto repository = Repository::open(runner, *repositoryTop);
    const auto committed = committedVersion(runner, repository, *oldRelative, temporaryFolder);
    // Checked before the disk is touched: if the committed side is not a file, the working copy is
    // not read.
    if (!committed.bytes) return binaryForm(committed.base);
    const auto working = readWorkingFile(*repositoryTop, *relative);
    if (!working) return binaryForm(committed.base);
    const auto before = decoded(*committed.bytes);
    if (!before) return binaryForm(committed.base);
    const auto after = decoded(*working);
    if (!after) return binaryForm(committed.base);
    return {{"before", *before}, {"after", *after}, {"base", committed.base}};
}

} // namespace gwpp::git
