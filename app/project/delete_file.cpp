/*
 * Removes one file after checking what lies at its path, then drops the card records kept for it
 * and, after a permanent deletion, its local history. Refusals and failed removals throw before
 * any record is touched, so records go only once the file is gone.
 */
#include "project/delete_file.hpp"

#include "base/app_error.hpp"
#include "base/path_util.hpp"
#include "project/request_args.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::project {

nlohmann::json deleteFile(const nlohmann::json& request, platform::FileManager& files,
                          documents::CardRecords* cards, LocalHistory* history) {
    auto path = validPathArg(request, "path");
    if (!path) throw makeError(path.error());
    std::string mode = "trash";
    if (const std::string* named = stringArg(request, "mode")) mode = *named;
    if (mode != "trash" && mode != "permanent" && mode != "check")
        throw makeError(delete_mode_message);

    // lstat looks at a link itself, so a link whose target is gone still counts as present and can
    // be removed.
    struct stat status {};
    if (::lstat(path->c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {{"deleted", false}, {"missing", true}, {"path", pagePath(*path)}};
        throw makeError(std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) throw makeError(delete_folder_message);
    const bool link = S_ISLNK(status.st_mode);
    if (!S_ISREG(status.st_mode) && !link) throw makeError(delete_special_message);
    if (mode == "check") return {{"exists", true}, {"deleted", false}, {"path", pagePath(*path)}};

    // Resolved before the removal, since afterwards the path no longer leads to the file. With
    // /link leading to /real, /link/a.txt also has records under /real/a.txt. For a link the
    // second name is ignored, because its target stays on disk.
    const std::string canonical = base::resolveLinks(*path);
    const bool distinct = !link && canonical != *path;
    nlohmann::json reply = {{"deleted", true}, {"path", pagePath(*path)}, {"mode", mode}};
    if (distinct) reply["canonicalPath"] = pagePath(canonical);

    if (mode == "trash") {
        auto trashed = files.moveToTrash(*path);
        if (!trashed) throw AppError(trashed.error(), trashed.failure().domain, 1);
        if (*trashed) reply["trashedPath"] = pagePath(**trashed);
    } else if (::unlink(path->c_str()) != 0) {
        throw makeError(std::strerror(errno));
    }
    if (cards != nullptr) {
        cards->removeRecord(*path);
        if (distinct) cards->removeRecord(canonical);
    }
    // A trashed file keeps its history; permanent deletion forgets it under both names.
    if (mode == "permanent" && history != nullptr) {
        history->forget(pagePath(*path));
        if (distinct) history->forget(pagePath(canonical));
    }
    return reply;
}

} // namespace gwpp::project
