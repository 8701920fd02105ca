/*
 * Connects page actions to the workspace services. File actions and the folder panel are answered
 * before their handlers return, while workspace actions and history purges are queued with
 * whatever they need captured up front. Two handlers return false, without replying, for an action
 * that is not theirs, so the caller can try another. A successful delete also sends its paths back
 * to the main thread to update the recent files.
 */
#include "bridge/workspace_routes.hpp"

#include "base/graphemes.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "project/card_store_records.hpp"
#include "project/workspace_file.hpp"
#include "project/workspace_services.hpp"
#include "shell/app.hpp"

namespace gwpp {

bool serveWorkspaceFileAction(App& app, EditorContext&, const nlohmann::json& request,
                              const PageReply& reply) {
    const auto& action = request.at("action").get_ref<const std::string&>();
    if (!project::isWorkspaceFileAction(action)) return false;
    // A thrown sentence is the dispatcher's to answer.
    reply.value(project::workspaceFile(action, request, app.application.panels(),
                                       app.application.fileManager()));
    return true;
}

std::vector<std::string> deletedPaths(const nlohmann::json& request, const nlohmann::json& reply) {
    const auto path = request.find("path");
    // The reply must be an object before value() is called, which throws on other types. Only the
    // boolean true counts: a missing "deleted", 1 or "true" gives no paths.
    if (!reply.is_object() || reply.value("deleted", nlohmann::json()) != true ||
        path == request.end() || !path->is_string())
        return {};
    std::vector<std::string> paths{path->get<std::string>()};
    // A request for "/a/n.md" with the canonical path "/b/n.md" gives both, in that order. Equal
    // paths are not merged.
    if (const auto canonical = reply.find("canonicalPath");
        canonical != reply.end() && canonical->is_string() &&
        !canonical->get_ref<const std::string&>().empty())
        paths.push_back(canonical->get<std::string>());
    return paths;
}

bool serveWorkspaceAction(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply) {
    // A reference into the request; the task below captures both by value, so it does not depend
    // on the caller's request staying alive.
    const auto& action = request.at("action").get_ref<const std::string&>();
    if (!WorkspaceServices::isQueuedAction(action)) return false;
    // The task holds the project itself, by value of its pointer; the window's fields stay
    // on the main thread.
    replyOnQueue(WorkspaceServices::queue(), reply,
                 [project = editor.workspace.project(), history = editor.workspace.history(),
                  action, request, &files = app.application.fileManager(), reply,
                  app = app.weak_from_this(), &main = app.main] {
                     project::CardStoreRecords records;
                     // The tools only borrow the records and the history; both outlive the call,
                     // the first as a local and the second through the captured pointer.
                     const WorkspaceTools tools{files, &records, history.get()};
                     auto value = WorkspaceServices::handle(*project, action, request, tools);
                     // A deleted file leaves the recent files before the page hears of it.
                     if (auto gone = deletedPaths(request, value); !gone.empty())
                         main.post([app, gone = std::move(gone)] {
                             // The task holds the App weakly, so queued work does not keep it
                             // alive; if it is gone by now, the update is dropped.
                             if (const auto live = app.lock()) live->rewriteRecentPaths(gone);
                         });
                     // The value is moved only here, after deletedPaths has read it.
                     reply.value(std::move(value));
                 });
    return true;
}

bool servePurgeHistory(App&, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply) {
    const auto key = request.find("key");
    if (key == request.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
        reply.value(false);
        return true;
    }
    replyOnQueue(WorkspaceServices::queue(), reply,
                 [history = editor.workspace.history(), key = key->get<std::string>(), reply] {
                     // sync blocks until the history queue has run the task, so capturing by
                     // reference works and true is sent only once the key is forgotten.
                     WorkspaceServices::historyQueue().sync([&] { history->forget(key); });
                     reply.value(true);
                 });
    return true;
}

bool serveOpenProject(App& app, EditorContext&, const nlohmann::json& request,
                      const PageReply& reply) {
    platform::OpenPanelOptions options;
    options.folders = true;
    // The label changes only the panel's title and message; choosing and answering are the same
    // with or without it.
    if (const auto label = request.find("relinkLabel");
        label != request.end() && label->is_string()) {
        options.title = relink_panel_title;
        options.message =
            base::firstGraphemes(label->get_ref<const std::string&>(), relink_label_limit);
    }
    auto chosen = app.application.panels().runOpen(options);
    // A path that is not absolute is answered with null, just like a dismissed panel.
    if (!chosen || chosen->empty() || !base::isAbsolutePath(chosen->front())) {
        reply.value(nullptr);
        return true;
    }
    // Links are resolved before the path is converted for the page, so a folder picked through a
    // link and the same folder picked directly give one path.
    reply.value(base::pathForPage(base::resolveLinks(chosen->front())));
    return true;
}

} // namespace gwpp
