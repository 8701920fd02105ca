/*
 * Turns every requested change into a PlanEntry before any file is written, so one bad change
 * stops the request with the disk untouched. projectReplace then goes over the plan twice, first
 * to record the old texts and then to write, and keeps a list of finished writes from which it can
 * undo them. Errors travel as AppError, which the undo step catches and throws again or replaces.
 */
#include "project/project_replace.hpp"

#include "base/app_error.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "project/request_args.hpp"
#include "project/search_filter.hpp"

namespace gwpp::project {

namespace {

// bytes is the file's content as verify read it; it serves both to notice a later change and to
// undo the write. original is the same content as text, for Local History.
struct PlanEntry {
    std::string url;
    std::string bytes;
    std::string newBytes;
    std::string original;
};

std::string fileName(const std::string& url) {
    return base::pathForPage(base::lastPathComponent(url));
}

std::string readOrThrow(const std::string& url) {
    return valueOrThrow(base::readRegularFile(url)).bytes;
}

// Checks one change against the disk and prepares its new bytes; writes nothing.
PlanEntry verify(const nlohmann::json& change, const std::vector<std::string>& roots,
                 const std::optional<SearchFilter>& filter) {
    const std::string* pagePath = stringArg(change, "path");
    const std::string* original = stringArg(change, "original");
    const std::string* text = stringArg(change, "text");
    if (pagePath == nullptr || original == nullptr || text == nullptr)
        throw makeError(invalid_replacement_message);
    const std::string path = base::pathFromPage(*pagePath);
    const std::string url = valueOrThrow(base::resolveInsideRoots(&path, roots));
    // A filtered request must name the resolved file itself: a path that reaches it through a link
    // differs from url and is refused, even inside the roots.
    if (filter) {
        const auto given = base::validatePath(&path);
        if (!given || *given != url ||
            !matchesSearchFilter(base::lastPathComponent(url), *filter) ||
            !isSearchable(url, roots))
            throw makeError(fileName(url) + outside_search_suffix);
    }
    std::string bytes = readOrThrow(url);
    const auto fallback = valueOrThrow(documents::fromRequest(change, "encoding"));
    const auto decoded = valueOrThrow(documents::decode(bytes, std::nullopt, fallback));
    // The previewed text is encoded again and compared as bytes, so a file that would not survive
    // decoding and encoding unaltered is refused as well.
    if (valueOrThrow(documents::encodeText(*original, decoded.encoding)) != bytes)
        throw makeError(fileName(url) + changed_since_preview_suffix);
    // Uses the encoding the file was decoded with. Text that cannot be encoded throws here, before
    // any write.
    std::string newBytes = valueOrThrow(documents::encodeText(*text, decoded.encoding));
    return {url, std::move(bytes), std::move(newBytes), *original};
}

void writeOrThrow(const std::string& url, const std::string& bytes,
                  const base::WriteOptions& options) {
    valueOrThrow(base::writeFileAtomically(url, bytes, options));
}

} // namespace

int projectReplace(const std::vector<std::string>& roots, const nlohmann::json& request,
                   LocalHistory& history, const base::WriteOptions& writeOptions) {
    const auto changes = request.find("changes");
    if (changes == request.end() || !changes->is_array() ||
        !std::all_of(changes->begin(), changes->end(),
                     [](const nlohmann::json& change) { return change.is_object(); }))
        throw makeError(invalid_replacements_message);
    const auto filter = searchFilter(request);
    if (changes->empty()) return 0;

    // Completed before anything is recorded or written; the pointers in written rely on it not
    // growing afterwards.
    std::vector<PlanEntry> plan;
    for (const auto& change : *changes)
        plan.push_back(verify(change, roots, filter));
    // Recorded before the first write, because the error for files that could not be put back
    // sends the user to Local History.
    for (const auto& entry : plan)
        history.record(base::pathForPage(entry.url), fileName(entry.url), entry.original, true);

    std::vector<const PlanEntry*> written;
    try {
        for (const auto& entry : plan) {
            // Read again just before writing, to catch a change made since verify. If a file is
            // listed twice, the second entry finds the first one's output here, and the request is
            // undone unless that output equals the old bytes.
            if (readOrThrow(entry.url) != entry.bytes) throw makeError(changed_during_message);
            writeOrThrow(entry.url, entry.newBytes, writeOptions);
            // Added only after the write succeeded: if the third of three files fails, the second
            // and then the first are put back.
            written.push_back(&entry);
        }
    } catch (const AppError&) {
        std::string unrestored;
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            // A failed restore does not stop the loop; the remaining files still get their turn.
            if (base::writeFileAtomically((*it)->url, (*it)->bytes, writeOptions)) continue;
            unrestored += (unrestored.empty() ? "" : ", ") + base::pathForPage((*it)->url);
        }
        // With everything put back, the caller sees the error that started the undo.
        if (unrestored.empty()) throw;
        throw makeError(restore_from_history_prefix + unrestored);
    }
    return int(plan.size());
}

} // namespace gwpp::project
