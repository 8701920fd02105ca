/*
 * Finds the folders and files of a portable workspace on this machine and answers with three lists
 * of paths. The roots are resolved first, because documents and breakpoint files are then looked
 * up against them. An entry that fails becomes a null in its place, so each list keeps the length
 * and order of the request; only a request without its three arrays is an error.
 */
#include "bridge/portable_workspace_action.hpp"

#include "base/app_error.hpp"
#include "base/page_path.hpp"
#include "bridge/documents/document_reader.hpp"
#include "project/portable_entries.hpp"
#include "shell/app.hpp"

namespace gwpp {

namespace {

using nlohmann::json;

json pageList(const std::vector<std::optional<std::string>>& paths) {
    std::vector<std::optional<std::string>> forPage;
    forPage.reserve(paths.size());
    for (const auto& path : paths)
        forPage.push_back(path ? std::optional(base::pathForPage(*path)) : std::nullopt);
    return documents::pathListWithNulls(forPage);
}

// A document must resolve and also hold the text given in "original". A file of the right name
// with other contents counts as not found.
std::optional<std::string> verifiedDocument(const json& entry,
                                            const std::vector<std::optional<std::string>>& roots) {
    auto path = project::resolvePortableEntries(entry, roots);
    if (!path) return std::nullopt;
    const auto original = entry.find("original");
    if (original == entry.end() || !original->is_string()) return std::nullopt;
    const auto encoding = entry.find("encoding");
    // A null pointer tells the text comparison that the entry names no encoding.
    const json* encodingValue = encoding == entry.end() ? nullptr : &*encoding;
    if (!documents::fileHoldsText(original->get_ref<const std::string&>(), encodingValue, *path))
        return std::nullopt;
    return path;
}

} // namespace

json resolvePortableWorkspace(const json& request) {
    // Gives null both for a missing key and for a value that is not an array, so one test below
    // covers both.
    const auto list = [&](const char* key) -> const json* {
        const auto found = request.find(key);
        return found != request.end() && found->is_array() ? &*found : nullptr;
    };
    const json* roots = list("roots");
    const json* documents = list("documents");
    const json* breakpoints = list("breakpointFiles");
    if (!roots || !documents || !breakpoints) throw makeError(invalid_portable_workspace_message);

    std::vector<std::optional<std::string>> rootPaths;
    for (const auto& root : *roots)
        rootPaths.push_back(project::resolvePortableRoot(root));
    std::vector<std::optional<std::string>> paths;
    for (const auto& entry : *documents)
        paths.push_back(verifiedDocument(entry, rootPaths));
    // Breakpoint files are only resolved; unlike documents, their contents are not compared.
    std::vector<std::optional<std::string>> breakpointPaths;
    for (const auto& entry : *breakpoints)
        breakpointPaths.push_back(project::resolvePortableEntries(entry, rootPaths));
    return {{"roots", pageList(rootPaths)},
            {"paths", pageList(paths)},
            {"breakpointPaths", pageList(breakpointPaths)}};
}

bool serveResolvePortableWorkspace(App& app, EditorContext&, const json& request,
                                   const PageReply& reply) {
    // The request is captured by value because the work runs after this handler has returned. An
    // exception thrown for a bad request becomes the error reply in replyOnQueue.
    replyOnQueue(app.fileReads, reply,
                 [request, reply] { reply.value(resolvePortableWorkspace(request)); });
    return true;
}

} // namespace gwpp
