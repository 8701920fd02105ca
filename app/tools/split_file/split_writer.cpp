/*
 * Writes the parts of a text to disk so that the result folder appears in one step. The request is
 * checked and cut into offsets before anything is created; then the parts are written into a
 * staging folder, synced, and the folder is renamed to its final name. A failure after the staging
 * folder exists goes through one cleanup path that removes it. The final rename, not the earlier
 * existence check, is what decides whether the name is free.
 */
#include "tools/split_file/split_writer.hpp"

#include "base/file_errors.hpp"
#include "base/random_uuid.hpp"
#include "base/remove_tree.hpp"
#include "base/unique_fd.hpp"
#include "tools/split_file/part_names.hpp"
#include "tools/split_file/split_lines.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace gwpp::split_file {

namespace {

using documents::DocumentEncoding;

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

Failure splitFailure(std::string message) {
    return Failure{std::move(message), split_error_domain, 1};
}

Failure alreadyExists(const std::string& folderName) {
    return splitFailure("“" + folderName + "”" + std::string(already_exists_suffix));
}

// Writes every byte of the pieces; errno is kept on failure.
bool writeAll(int fd, std::string_view first, std::string_view second) {
    while (!first.empty() || !second.empty()) {
        // iovec has no const pointer type, but writev only reads from these buffers.
        iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                           {const_cast<char*>(second.data()), second.size()}};
        const ssize_t written = ::writev(fd, pieces, 2);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto count = static_cast<std::size_t>(written);
        // A short write may end inside either piece. If 5 bytes go out of a 3-byte mark and a
        // 10-byte body, the mark is used up and the body loses 2, so the next round starts at its
        // third byte.
        const std::size_t fromFirst = std::min(count, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(count - fromFirst);
    }
    return true;
}

// One part, created so that it never replaces a file.
Result<Done> writePart(int folder, const std::string& name, std::string_view text,
                       DocumentEncoding encoding, const std::string& stagingPath) {
    // body may be a view into encoded, so encoded has to live until the write is done. Plain UTF-8
    // text is written straight from the request without a copy.
    std::string encoded;
    std::string_view mark;
    std::string_view body = text;
    if (encoding == DocumentEncoding::utf8BOM) {
        mark = utf8_mark;
    } else if (encoding != DocumentEncoding::utf8) {
        auto bytes = documents::encodeText(text, encoding);
        if (!bytes) return bytes.failure();
        encoded = std::move(bytes).value();
        body = encoded;
    }
    const base::UniqueFd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    const std::string path = stagingPath + "/" + name;
    if (fd.get() < 0) return base::writeFailure(errno, path);
    if (!writeAll(fd.get(), mark, body)) return base::writeFailure(errno, path);
    return Done{};
}

// If the path can't be resolved it is used as given, and the later mkdir reports the error.
std::string resolvedFolder(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Makes the new folder entry durable. Errors are ignored, since the result is already in place
// when this runs.
void syncFolder(const std::string& path) {
    const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

} // namespace

Result<SplitOutcome> writeSplitParts(const SplitRequest& request, const SplitHooks& hooks) {
    if (request.linesPerPart < 1) return splitFailure(std::string(too_few_lines_message));
    if (request.text.empty()) return splitFailure(std::string(empty_document_message));
    auto ends = partEnds(request.text, request.linesPerPart);
    // The message is wrapped again so that it carries this tool's error domain.
    if (!ends) return splitFailure(ends.error());

    const PartName name = partNameOf(request.name);
    const std::string destination = resolvedFolder(request.destination);
    const std::string folderName = name.base + std::string(result_folder_suffix);
    // For the root folder the destination is dropped, which gives "/x-parts" and not "//x-parts".
    const std::string folder = (destination == "/" ? "" : destination) + "/" + folderName;
    struct stat status {};
    // lstat does not follow links, so a dangling link also counts as taken. This check answers
    // early, before any part is written.
    if (::lstat(folder.c_str(), &status) == 0) return alreadyExists(folderName);

    // Staging inside the destination keeps the rename within one folder; a rename can't cross file
    // systems.
    const std::string staging = (destination == "/" ? "" : destination) + "/" +
                                std::string(staging_prefix) + base::upperCaseUuid();
    if (::mkdir(staging.c_str(), 0700) != 0) return base::writeFailure(errno, staging);
    const auto abandon = [&](Failure failure) -> Result<SplitOutcome> {
        base::removeTree(staging);
        return failure;
    };
    {
        const base::UniqueFd stagingFd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (stagingFd.get() < 0) return abandon(base::writeFailure(errno, staging));
        const std::size_t count = ends->size();
        std::size_t start = 0;
        for (std::size_t part = 0; part < count; ++part) {
            // ends holds offsets just past each part, so a part runs from the previous end to this
            // one.
            const std::size_t end = (*ends)[part];
            auto written =
                writePart(stagingFd.get(), partFileName(name, part + 1, count),
                          request.text.substr(start, end - start), request.encoding, staging);
            if (!written) return abandon(written.failure());
            start = end;
            if (hooks.progress) hooks.progress(part + 1, count);
        }
        // Every part and the folder are on disk before the folder is published, so a crash
        // after the rename never shows empty parts. One sync of the file system instead of a
        // sync per part: ten thousand parts would wait for ten thousand journal commits.
        if (::syncfs(stagingFd.get()) != 0) return abandon(base::writeFailure(errno, staging));
    }
    if (hooks.beforeRename) hooks.beforeRename();
    // A plain rename could replace an empty folder that appeared since the lstat above.
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved first, because removing the staging tree in abandon can change errno.
        const int error = errno;
        if (error == EEXIST) return abandon(alreadyExists(folderName));
        return abandon(splitFailure(std::strerror(error)));
    }
    syncFolder(destination);
    return SplitOutcome{ends->size(), folder};
}

} // namespace gwpp::split_file
