/*
 * Compares the revision the page holds for each file with the one on disk and sends the content
 * along only when they differ. A cheap stat settles missing and unchanged files, so the document
 * reader runs just for the rest. The answers share no state, and one file's failure stays in its
 * own row.
 */
#include "project/file_state.hpp"

#include "base/path_util.hpp"
#include "bridge/documents/document_reader.hpp"
#include "bridge/documents/revision_token.hpp"
#include "project/request_args.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace gwpp::project {

using nlohmann::json;

json fileState(const json& entry, const documents::CardRecords* cards) {
    const std::string path = stringOrEmpty(entry, "path");
    // Starts as "unreadable", so each early return of this object reports a failure; only a
    // successful read changes the state.
    json answer = {{"path", path}, {"state", "unreadable"}};
    if (!base::isAbsolutePath(path)) return answer;
    const std::string file = base::standardizePath(base::pathFromPage(path));
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {{"path", path}, {"state", "missing"}};
        answer["error"] = std::strerror(errno);
        return answer;
    }
    const std::string token = documents::revisionToken(status);
    if (stringOrEmpty(entry, "revision") == token)
        return {{"path", path}, {"state", "unchanged"}, {"revision", token}};

    // The page's encoding name goes to the reader as a fallback, not as a fixed choice.
    std::optional<documents::DocumentEncoding> fallback;
    if (const std::string* name = stringArg(entry, "encoding"))
        fallback = documents::encodingFromWireName(*name);
    json doc = documents::readDocument(file, std::nullopt, fallback, cards);
    if (doc.contains("text") && doc["text"].is_string()) {
        // Text without a revision could not be compared next time, so the page gets "retry" and no
        // text.
        if (!doc.contains("revision") || !doc["revision"].is_string())
            return {{"path", path}, {"state", "retry"}};
        answer["state"] = "present";
        for (const char* key : {"text", "revision", "digest", "encoding", "imageCards",
                                "sealedImageCards", "legacyImageCards"})
            if (doc.contains(key)) answer[key] = doc[key];
        return answer;
    }
    if (doc.contains("error") && doc["error"].is_string()) answer["error"] = doc["error"];
    return answer;
}

json inspectFiles(const json& request, const documents::CardRecords* cards) {
    json rows = json::array();
    const auto files = request.find("files");
    if (files == request.end() || !files->is_array()) return rows;
    // The whole list is checked before any file is read: one entry holding a number instead of a
    // string makes the reply empty, not partial.
    for (const auto& entry : *files) {
        if (!entry.is_object()) return json::array();
        for (const auto& [key, value] : entry.items())
            if (!value.is_string()) return json::array();
    }
    for (const auto& entry : *files)
        rows.push_back(fileState(entry, cards));
    return rows;
}

} // namespace gwpp::project
