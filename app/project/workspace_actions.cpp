// The queued workspace actions as one table: a new action is a row.

#include "base/app_error.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/document_reader.hpp"
#include "project/delete_file.hpp"
#include "project/file_state.hpp"
#include "project/project_listing.hpp"
#include "project/project_replace.hpp"
#include "project/project_search.hpp"
#include "project/rename_file.hpp"
#include "project/request_args.hpp"
#include "project/typescript_project.hpp"
#include "project/workspace_services.hpp"

#include <array>

namespace gwpp {

using nlohmann::json;
using project::ProjectRoots;

namespace {

json projectSet(ProjectRoots& project, const json& request, const WorkspaceTools&) {
    return project::setProject(project, request);
}

json clearProject(ProjectRoots& project, const json&, const WorkspaceTools&) {
    // The parameter refers to the caller's object, so this empties the project that later actions
    // see.
    project = {};
    return true;
}

json projectList(ProjectRoots& project, const json& request, const WorkspaceTools&) {
    // A given path wins, then the first root. With neither, the empty string goes on to
    // resolveInsideRoots, whose result decides.
    std::string folder;
    if (const auto path = project::pathArg(request, "path"))
        folder = *path;
    else if (!project.roots.empty())
        folder = project.roots.front();
    auto url = valueOrThrow(base::resolveInsideRoots(&folder, project.roots));
    return project::entriesJson(valueOrThrow(project::listDirectory(url)));
}

json projectIndex(ProjectRoots& project, const json&, const WorkspaceTools&) {
    return project::entriesJson(valueOrThrow(project::listProject(project.roots, false)));
}

json projectRead(ProjectRoots& project, const json& request, const WorkspaceTools& tools) {
    const std::string path = project::pathArg(request, "path").value_or("");
    auto url = valueOrThrow(base::resolveInsideRoots(&path, project.roots));
    json row = documents::readDocument(url, std::nullopt, std::nullopt, tools.cards);
    // A failed read comes back as a row with an "error" text. It is thrown here so that the caller
    // sees a failed action instead of a document.
    if (row.contains("error") && row["error"].is_string())
        throw makeError(row["error"].get<std::string>());
    return row;
}

json projectDocuments(ProjectRoots& project, const json& request, const WorkspaceTools&) {
    return project::projectDocuments(project.roots, request);
}

json projectNotes(ProjectRoots& project, const json& request, const WorkspaceTools&) {
    return project::listNotes(project.roots, request);
}

// For the actions that cannot work without a history. Renaming and deleting pass the pointer on as
// it is, so a missing history does not stop them here.
project::LocalHistory& historyOf(const WorkspaceTools& tools) {
    if (tools.history == nullptr) throw makeError("Local History is not available.");
    return *tools.history;
}

json projectReplace(ProjectRoots& project, const json& request, const WorkspaceTools& tools) {
    return project::projectReplace(project.roots, request, historyOf(tools));
}

json historyList(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    return historyOf(tools).list(project::stringOrEmpty(request, "key"));
}

json historySnapshot(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    // A missing history throws before anything is recorded, so the answer true means that record
    // has returned.
    historyOf(tools).record(project::stringOrEmpty(request, "key"),
                            project::stringOrEmpty(request, "name"),
                            project::stringOrEmpty(request, "text"), true);
    return true;
}

json openPaths(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    // The paths are validated in full before the first file is read, so one bad path fails the
    // whole request. The project is not consulted.
    std::vector<std::string> files;
    for (const auto& path : project::pathListArg(request, "paths"))
        files.push_back(valueOrThrow(base::validatePath(&path)));
    auto chosen = valueOrThrow(documents::fromRequest(request, "encoding"));
    auto fallback = valueOrThrow(documents::fromRequest(request, "fallbackEncoding"));
    return documents::readDocuments(files, chosen, fallback, tools.cards);
}

json inspectFiles(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    return project::inspectFiles(request, tools.cards);
}

json renameFile(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    return project::renameFile(request, tools.cards, tools.history);
}

json deleteFile(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    return project::deleteFile(request, tools.files, tools.cards, tools.history);
}

// The record belongs to the document the path leads to.
std::string cardDocument(const json& request) {
    // Storing, sealed storing and purging all take their key from here. They have to keep sharing
    // it, or a record stored through a link would not be found when purging through the target.
    return base::resolveLinks(valueOrThrow(project::validPathArg(request, "path")));
}

json storeImageCards(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    const std::string document = cardDocument(request);
    const std::string revision = project::stringOrEmpty(request, "revision");
    // Checked after the path, so a bad path throws while a missing revision or card store just
    // answers false.
    if (revision.empty() || tools.cards == nullptr) return false;
    const auto cards = request.find("cards");
    return valueOrThrow(
        tools.cards->storeCards(cards == request.end() ? json() : *cards, document, revision));
}

json storeSealedImageCards(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    const std::string document = cardDocument(request);
    const std::string revision = project::stringOrEmpty(request, "revision");
    const std::string sealed = project::stringOrEmpty(request, "sealed");
    // Sealed cards need their content as well: an empty string answers false and leaves the store
    // untouched.
    if (revision.empty() || sealed.empty() || tools.cards == nullptr) return false;
    return valueOrThrow(tools.cards->storeSealed(sealed, document, revision));
}

json typeScriptProject(ProjectRoots& project, const json& request, const WorkspaceTools&) {
    return project::typeScriptProject(project, request);
}

// A row binds an action name to a plain function. The functions share one signature so that they
// fit the table, and leave the parameters they do not need unnamed.
struct QueuedAction {
    std::string_view name;
    json (*run)(ProjectRoots&, const json&, const WorkspaceTools&);
    // Runs on the history queue, after the snapshots queued before it.
    bool usesHistory = false;
};

json purgeImageCards(ProjectRoots&, const json& request, const WorkspaceTools& tools) {
    const std::string document = cardDocument(request);
    // Without a card store there is nothing to remove, and the answer is true all the same. A bad
    // path has thrown before this.
    if (tools.cards != nullptr) tools.cards->removeRecord(document);
    return true;
}

// The count has to match the rows: too small does not compile, and too large leaves an entry with
// an empty name and a null function. The rows marked true are the ones that use the history
// pointer. A new action that touches the history needs the mark as well, or it could run before
// snapshots queued earlier.
constexpr std::array<QueuedAction, 18> queued_actions = {{
    {"projectSet", projectSet},
    {"clearProject", clearProject},
    {"projectList", projectList},
    {"projectIndex", projectIndex},
    {"projectRead", projectRead},
    {"projectDocuments", projectDocuments},
    {"projectNotes", projectNotes},
    {"projectReplace", projectReplace, true},
    {"historyList", historyList, true},
    {"historySnapshot", historySnapshot, true},
    {"renameFile", renameFile, true},
    {"deleteFile", deleteFile, true},
    {"inspectFiles", inspectFiles},
    {"openPaths", openPaths},
    {"typeScriptProject", typeScriptProject},
    {"storeImageCards", storeImageCards},
    {"purgeImageCards", purgeImageCards},
    {"storeSealedImageCards", storeSealedImageCards},
}};

} // namespace

// Searches the same table as handle, so a name accepted here is one that handle can run.
bool WorkspaceServices::isQueuedAction(std::string_view action) {
    for (const auto& row : queued_actions)
        if (row.name == action) return true;
    return false;
}

json WorkspaceServices::handle(ProjectRoots& project, std::string_view action, const json& request,
                               const WorkspaceTools& tools) {
    for (const auto& row : queued_actions)
        if (row.name == action) {
            // Actions without the history mark run directly on the calling thread and do not wait
            // for the history queue.
            if (!row.usesHistory) return row.run(project, request, tools);
            json value;
            // The lambda fills value by reference and value is returned right after, so this must
            // stay a waiting call. Queued without waiting, it would write to a local that is
            // already gone.
            historyQueue().sync([&] { value = row.run(project, request, tools); });
            return value;
        }
    // Reached only when no row has the name, since a match returns from inside the loop.
    throw makeError(unknown_workspace_action);
}

} // namespace gwpp
