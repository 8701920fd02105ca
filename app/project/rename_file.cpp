#include "project/rename_file.hpp"

#include "base/app_error.hpp"
#include "base/file_errors.hpp"
#include "base/path_util.hpp"
#include "base/text_trim.hpp"
#include "bridge/documents/revision_token.hpp"
#include "project/request_args.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

bool validName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    return !base::trimWhitespaceAndNewlines(name).empty();
}

// Fails with EEXIST instead of replacing: the test and the move are one step.
int renameExclusive(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace

nlohmann::json renameFile(const nlohmann::json& request, documents::CardRecords* cards,
                          LocalHistory* history) {
    auto source = validPathArg(request, "path");
    if (!source) throw makeError(source.error());
    const std::optional<std::string> name = pathArg(request, "name");
    if (!name || !validName(*name)) throw makeError(invalid_name_message);

    struct stat status {};
    if (::lstat(source->c_str(), &status) != 0) {
        auto failure = base::readFailure(errno, *source);
        throw AppError(failure.message, failure.domain, failure.code);
    }
    if (!S_ISREG(status.st_mode)) throw makeError(rename_not_regular_message);

    const std::string folder = source->substr(0, source->rfind('/'));
    const std::string dest = folder + "/" + *name;
    const bool renaming = *name != base::lastPathComponent(*source);
    // Taken before the move: the old path no longer resolves through its last component after.
    const std::string resolvedSource = base::resolveLinks(*source);
    if (renaming) {
        if (const int error = renameExclusive(*source, dest); error != 0)
            throw makeError(error == EEXIST ? name_taken_message : std::strerror(error));
        if (history != nullptr) {
            try {
                history->carryOver(pagePath(*source), pagePath(dest));
            } catch (const AppError&) {
                // The file is renamed; its old snapshots stay under the old key.
            }
        }
    }
    nlohmann::json reply = {{"path", pagePath(dest)},
                            {"name", pagePath(base::lastPathComponent(dest))}};
    std::optional<std::string> revision = documents::currentRevision(dest);
    if (revision) reply["revision"] = *revision;
    if (renaming && cards != nullptr)
        cards->moveRecord(resolvedSource, base::resolveLinks(dest), revision);
    return reply;
}

} // namespace gwpp::project
