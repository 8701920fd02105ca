#include "document_reader.hpp"

#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "revision_token.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

namespace gwpp::documents {

namespace {

std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

nlohmann::json errorRow(const std::string& path, const std::string& message) {
    return {{"name", base::pathForPage(base::lastPathComponent(path))}, {"error", message}};
}

} // namespace

static nlohmann::json readRow(const std::string& target, std::optional<DocumentEncoding> requested,
                              std::optional<DocumentEncoding> fallback) {
    auto contents = base::readRegularFile(target);
    if (!contents) return errorRow(target, contents.error());
    const std::string before = revisionToken(contents->status);
    auto decoded = decode(contents->bytes, requested, fallback);
    if (!decoded) return errorRow(target, decoded.error());

    nlohmann::json row = {{"name", base::pathForPage(base::lastPathComponent(target))},
                          {"path", base::pathForPage(target)},
                          {"text", std::move(decoded->text)},
                          {"encoding", wireName(decoded->encoding)}};
    if (auto after = currentRevision(target); after && *after == before) row["revision"] = before;
    return row;
}

nlohmann::json readDocument(const std::string& path, std::optional<DocumentEncoding> requested,
                            std::optional<DocumentEncoding> fallback) {
    const std::string target = resolvedPath(path);
    try {
        return readRow(target, requested, fallback);
    } catch (const std::bad_alloc&) {
        // A file whose text does not fit in memory is refused, not a reason to stop.
        return errorRow(target, base::readFailure(ENOMEM, target).message);
    }
}

nlohmann::json readDocuments(const std::vector<std::string>& paths,
                             std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> fallback) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& path : paths)
        rows.push_back(readDocument(path, requested, fallback));
    return rows;
}

bool fileHoldsText(std::string_view text, const nlohmann::json* encodingValue,
                   const std::string& path, const std::function<void()>& betweenStats) {
    DocumentEncoding encoding = DocumentEncoding::utf8;
    if (encodingValue != nullptr && !encodingValue->is_null()) {
        if (!encodingValue->is_string()) return false;
        auto named = encodingFromWireName(encodingValue->get_ref<const std::string&>());
        if (!named) return false;
        encoding = *named;
    }
    auto expected = encodeText(text, encoding);
    if (!expected) return false;

    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || std::size_t(entry.st_size) != expected->size())
        return false;
    const auto before = currentRevision(path);
    if (!before) return false;
    if (betweenStats) betweenStats();
    auto contents = base::readRegularFile(path);
    if (!contents || contents->bytes != *expected) return false;
    const auto after = currentRevision(path);
    return after && *after == *before;
}

nlohmann::json pathListWithNulls(const std::vector<std::optional<std::string>>& paths) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& path : paths)
        list.push_back(path ? nlohmann::json(*path) : nlohmann::json());
    return list;
}

} // namespace gwpp::documents
