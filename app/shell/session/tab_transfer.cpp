// Moving a tab to another window or out into a new one, and opening a workspace session in a
// new window. Every check runs before anything changes; a failed save puts everything back.

#include "bridge/page_events.hpp"
#include "shell/app.hpp"
#include "shell/session/session_actions.hpp"
#include "shell/session/session_files.hpp"
#include "shell/window_id.hpp"

namespace gwpp {

using nlohmann::json;

// On a value that is not an object, find gives end(), so the answer is false and callers may pass
// any entry.
static bool isString(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

// The type checks must come before the lookups, because operator[] on a const object needs the key
// to exist. The id must not be empty, while name, text and original may be.
static bool isMovableDocument(const json& document) {
    return document.is_object() && isString(document, "id") &&
           !document["id"].get_ref<const std::string&>().empty() && isString(document, "name") &&
           isString(document, "text") && isString(document, "original");
}

static bool listsId(const json& session, const std::string& id) {
    for (const auto& listed : session::documentIds(session))
        if (listed == id) return true;
    return false;
}

// The same id or the same path makes a match, so a file already open under another id is found
// too. A document without a path is compared by id alone.
static bool holdsSameDocument(const json& session, const json& document) {
    const auto id = document["id"].get<std::string>();
    const bool hasPath = isString(document, "path");
    for (const auto& entry : session.value("docs", json::array())) {
        if (isString(entry, "id") && entry["id"] == id) return true;
        if (hasPath && isString(entry, "path") && entry["path"] == document["path"]) return true;
    }
    return false;
}

// On the main queue, with the page's session P of the source already parsed.
static void transferTabs(App& app, const std::shared_ptr<EditorContext>& source,
                         const json& request, const json& document, json pageSession,
                         session::Finish finish) {
    const auto id = document["id"].get<std::string>();
    // The app's own record of the source must hold the tab, whether in its session or still
    // waiting to be picked up by the page.
    if (!listsId(session::sessionDocuments(source->session(), source->pendingTabs()), id))
        return finish(fail(tab_not_in_source_message));
    // The page sends its session with the tab already taken out; one that still lists it would
    // leave the tab in both windows.
    if (listsId(pageSession, id)) return finish(fail(session::corrupt_session_message));

    std::shared_ptr<EditorContext> target;
    bool created = false;
    const auto named = request.find("targetWindow");
    // A missing, empty or non-string target means a new window. Naming the source itself finds no
    // target and fails as unavailable.
    if (named != request.end() && named->is_string() && !named->get<std::string>().empty()) {
        for (const auto& editor : app.editors)
            if (editor != source && editor->id == named->get<std::string>()) target = editor;
        if (!target) return finish(fail(window_unavailable_message));
        if (holdsSameDocument(session::sessionDocuments(target->session(), target->pendingTabs()),
                              document))
            return finish(fail(already_open_in_window_message));
    } else {
        json session = {{"docs", json::array({document})}, {"active", id}};
        // Must be read before pageSession is moved into the source below.
        if (pageSession.contains("wordWrap")) session["wordWrap"] = pageSession["wordWrap"];
        target = app.makeEditorWindow(newWindowId(), std::move(session));
        created = true;
    }

    // Both waiting lists are copied before either changes, because a failed save restores them
    // from these copies.
    std::vector<json> sourceTabs = source->pendingTabs();
    std::vector<json> targetTabs = target->pendingTabs();
    // The returned value is kept for putBackSession, should the save fail.
    auto sourceSession = source->setSession(std::move(pageSession));
    std::vector<json> stillWaiting = sourceTabs;
    // The moved tab may itself still be waiting in the source. Left there, sessionDocuments would
    // append it to the source again at the next save.
    if (std::erase_if(stillWaiting, [&](const json& tab) {
            return tab.is_object() && tab.value("id", json()) == json(id);
        }) > 0)
        source->setPendingTabs(std::move(stillWaiting));
    // An existing window gets the document as a waiting tab until its page asks for it; a new one
    // already has it in its session.
    if (!created) {
        std::vector<json> waiting = targetTabs;
        waiting.push_back(document);
        target->setPendingTabs(std::move(waiting));
    }

    std::weak_ptr<App> weak = app.weak_from_this();
    // A full save, as the layout form leaves out the content. The snapshot includes waiting tabs,
    // so the file has the document in its new window before that page has taken it. Passing the
    // target also stores it as the active window.
    app.saveSession(target.get(), false,
                    [weak, source, target, created, finish,
                     sourceSession = std::move(sourceSession), sourceTabs = std::move(sourceTabs),
                     targetTabs = std::move(targetTabs)](std::optional<std::string> error) {
                        const auto owner = weak.lock();
                        if (error) {
                            // The put-back needs only the two editors, which this callback keeps
                            // alive; only closing the new window needs the app.
                            source->putBackSession(sourceSession);
                            source->setPendingTabs(sourceTabs);
                            target->setPendingTabs(targetTabs);
                            if (owner && created) owner->tearDownWebView(*target);
                            return finish(fail(*error));
                        }
                        if (owner) {
                            // The source may have been closed while the save ran, so its title is
                            // updated only if the app still knows it.
                            if (owner->shared(*source)) owner->updateWindowTitle(*source);
                            owner->focusEditor(*target);
                        }
                        // Tells the existing page to fetch its waiting tabs, which
                        // serveTransferredTabs hands out.
                        if (!created)
                            target->web->evaluateScript(pageEventScript(tabs_transferred_event));
                        finish(std::optional<json>(true));
                    });
}

// Runs as one step of the recovery chain, and each path ends in one call of finish, through which
// the page gets its answer. A new early return must call it too.
bool serveMoveTabToWindow(App& app, EditorContext& editor, const json& request,
                          const PageReply& reply) {
    std::weak_ptr<App> weak = app.weak_from_this();
    app.enqueueRecovery(
        [weak, source = app.shared(editor), request](session::Finish finish) {
            const auto owner = weak.lock();
            if (!owner) return finish(fail(window_unavailable_message));
            // A missing document becomes null, which isMovableDocument refuses.
            const json document = request.value("document", json());
            if (!isMovableDocument(document)) return finish(fail(session::corrupt_session_message));
            const json sent = request.value("session", json());
            // The text is parsed on the recovery queue, and the result comes back on the main
            // queue, where transferTabs may change editors.
            session::onQueue(
                owner->recoveryIO, owner->main, [sent] { return session::parseSessionText(sent); },
                [weak, source, request, document, finish](Result<json> parsed) {
                    const auto app = weak.lock();
                    // The app may have ended during the parse, so the weak reference is locked
                    // again.
                    if (!app) return finish(fail(window_unavailable_message));
                    if (!parsed) return finish(parsed.failure());
                    transferTabs(*app, source, request, document, std::move(*parsed), finish);
                });
        },
        chainReply(reply));
    return true;
}

// Lists the windows a tab can be moved to; a returned id is what serveMoveTabToWindow accepts as
// targetWindow. Hidden windows are listed as well.
bool serveEditorWindows(App& app, EditorContext& editor, const json&, const PageReply& reply) {
    json windows = json::array();
    for (const auto& other : app.editors)
        if (other.get() != &editor)
            windows.push_back({{"id", other->id}, {"title", other->window->title()}});
    reply.value(std::move(windows));
    return true;
}

// Reading does not clear the waiting tabs, so asking twice gives the same list and a save in
// between still includes them.
bool serveTransferredTabs(App&, EditorContext& editor, const json&, const PageReply& reply) {
    reply.value(json(editor.pendingTabs()));
    return true;
}

// Opens the sent session in a window of its own. No other window's session changes, so undoing a
// failed save means only closing the new one.
bool serveOpenWorkspaceWindow(App& app, EditorContext&, const json& request,
                              const PageReply& reply) {
    std::weak_ptr<App> weak = app.weak_from_this();
    app.enqueueRecovery(
        [weak, request](session::Finish finish) {
            const auto owner = weak.lock();
            if (!owner) return finish(fail(window_unavailable_message));
            const json sent = request.value("session", json());
            session::onQueue(
                owner->recoveryIO, owner->main, [sent] { return session::parseSessionText(sent); },
                [weak, finish](Result<json> parsed) {
                    const auto app = weak.lock();
                    if (!app) return finish(fail(window_unavailable_message));
                    if (!parsed) return finish(parsed.failure());
                    // The window has to exist before the save, because saveSession takes its
                    // snapshot from the app's list of editors.
                    const auto window = app->makeEditorWindow(newWindowId(), std::move(*parsed));
                    app->saveSession(window.get(), false,
                                     [weak, window, finish](std::optional<std::string> error) {
                                         const auto owner = weak.lock();
                                         if (error) {
                                             // The callback holds the window itself, so it can be
                                             // torn down here even if it was closed during the
                                             // save; tearDownWebView then returns early.
                                             if (owner) owner->tearDownWebView(*window);
                                             return finish(fail(*error));
                                         }
                                         if (owner) owner->focusEditor(*window);
                                         finish(std::optional<json>(true));
                                     });
                });
        },
        chainReply(reply));
    return true;
}

} // namespace gwpp
