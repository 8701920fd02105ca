/*
 * Answers the page's restore and persist requests as operations on the recovery chain, so each
 * starts from the session the one before it left. A persist separates the session text from the
 * request, parses it and merges it with the stored documents, installs the result in the editor
 * and then saves. If the save fails, the remembered session and pending tabs go back; if it
 * succeeds, history is recorded and the page is answered. Waiting operations hold the editor
 * strongly and the App weakly.
 */
#include "shell/session/session_actions.hpp"

#include "bridge/documents/json_text.hpp"
#include "bridge/documents/text_parts.hpp"
#include "project/request_args.hpp"
#include "shell/app.hpp"
#include "shell/session/session_files.hpp"
#include "shell/session/text_edit.hpp"

namespace gwpp {

using nlohmann::json;

static constexpr std::size_t read_at_once_limit = 64 * 1024;

session::ChainReply chainReply(const PageReply& reply) {
    return [reply](std::optional<json> value, std::optional<std::string> error) {
        reply(std::move(value), std::move(error));
    };
}

bool serveRestore(App& app, EditorContext& editor, const json&, const PageReply& reply) {
    std::weak_ptr<App> weak = app.weak_from_this();
    const auto kept = app.shared(editor);
    app.enqueueRecovery(
        [weak, kept](session::Finish finish) {
            const auto owner = weak.lock();
            if (!owner) return finish(fail(window_unavailable_message));
            // Read when the operation runs, so persists queued earlier are included. Tabs still
            // pending come along as documents, because the page has not sent them back as its own
            // yet.
            const json current = session::sessionDocuments(kept->session(), kept->pendingTabs());
            session::onQueue(
                owner->recoveryIO, owner->main,
                [current] {
                    auto text = documents::jsonText(current);
                    if (!text) throw AppError(text.error());
                    return json(std::move(*text));
                },
                [finish](Result<json> text) {
                    if (!text) return finish(text.failure());
                    finish(std::optional<json>(std::move(*text)));
                });
        },
        chainReply(reply));
    return true;
}

static bool hasContentKey(const json& entry) {
    for (const char* key : session::content_keys)
        if (entry.contains(key)) return true;
    return false;
}

static std::set<std::string> idSet(const json& session) {
    const auto ids = session::documentIds(session);
    return {ids.begin(), ids.end()};
}

bool isLayoutOnlyUpdate(bool delta, const json& sent, const json& stored) {
    // Compared as sets, so a changed order alone still counts as layout. A document added or
    // closed, or one entry with a content key, calls for the full file.
    if (!delta || idSet(sent) != idSet(stored)) return false;
    for (const auto& entry : sent.value("docs", json::array()))
        if (hasContentKey(entry)) return false;
    return true;
}

std::vector<json> historyEntries(const json& session, const json& request, bool delta) {
    // Unset means the request has no usable list, while an empty set means it named no changed
    // document; the two reach shouldRecordHistory as different values. One id that is not a string
    // voids the whole list instead of being passed over.
    std::optional<std::set<std::string>> changed;
    if (const auto ids = request.find("changedDocumentIds");
        ids != request.end() && ids->is_array()) {
        std::set<std::string> named;
        bool allStrings = true;
        for (const auto& id : *ids) {
            allStrings = allStrings && id.is_string();
            if (id.is_string()) named.insert(id.get<std::string>());
        }
        if (allStrings) changed = std::move(named);
    }
    std::vector<json> selected;
    for (const auto& entry : session.value("docs", json::array()))
        if (WorkspaceServices::shouldRecordHistory(entry, changed, delta))
            selected.push_back(entry);
    return selected;
}

static std::string stringOr(const json& entry, const char* key, std::string fallback) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// What the documents of a session hold of text.
static std::size_t textBytes(const json& session) {
    // Counts "text" and "original" separately, because an unchanged document still holds both
    // copies in memory. The sum is what updateFromPage weighs against its limit.
    std::size_t bytes = 0;
    const auto docs = session.find("docs");
    if (docs == session.end() || !docs->is_array()) return 0;
    for (const auto& doc : *docs)
        for (const char* key : {"text", "original"})
            if (const auto text = doc.find(key); text != doc.end() && text->is_string())
                bytes += text->get_ref<const std::string&>().size();
    return bytes;
}

// The snapshots of the documents an update changed, picked off the main queue from the
// session it set.
static void recordHistory(EditorContext& editor, std::shared_ptr<const json> session, json request,
                          bool delta) {
    // The job captures the history and the shared session, not the editor reference, which may no
    // longer be valid when the job runs.
    WorkspaceServices::historyQueue().async([history = editor.workspace.history(),
                                             session = std::move(session),
                                             request = std::move(request), delta] {
        for (const auto& entry : historyEntries(*session, request, delta)) {
            const auto text = entry.find("text");
            const auto id = entry.find("id");
            if (text == entry.end() || !text->is_string() || !id->is_string()) continue;
            try {
                // A document without a path is filed under its id, so its snapshots still belong
                // together.
                history->record(stringOr(entry, "path", id->get<std::string>()),
                                stringOr(entry, "name", "Untitled"), text->get<std::string>(),
                                false);
            } catch (...) {
                // History never fails the session.
            }
        }
    });
}

// `sent` is the page's session text, taken out of the request: it can be megabytes. The
// session it becomes is made off the main queue from the one stored now, which nothing changes
// meanwhile (the chain runs one operation at a time, and a stored session never changes).
static void updateFromPage(const std::shared_ptr<App>& app,
                           const std::shared_ptr<EditorContext>& editor, json request,
                           std::shared_ptr<const json> sent, bool delta, session::Finish finish) {
    std::weak_ptr<App> weak = app;
    // Captures values and shared pointers in place of the editor, because the merge may run on
    // another queue while the editor stays in use on the main one.
    auto merge = [sent, current = editor->sharedSession(), pending = editor->pendingTabs(), delta] {
        json parsed = session::parseSessionText(*sent);
        // Pending tabs count as stored documents here, so a delta may name one by id and leave its
        // content out.
        json stored = session::sessionDocuments(*current, pending);
        if (delta) session::applyTextEdits(parsed, stored);
        // Has to be asked before the merge, which moves both values away and fills in the content
        // the page left out; afterwards each entry would look like one sent with content.
        const bool layoutOnly = isLayoutOnlyUpdate(delta, parsed, stored);
        // A delta takes missing content from the stored documents. A full persist stands alone and
        // needs just its shortened originals written out.
        json merged = delta ? session::mergeSessionDocs(std::move(parsed), std::move(stored))
                            : session::expandOriginalText(std::move(parsed));
        return json{{"session", std::move(merged)}, {"layoutOnly", layoutOnly}};
    };
    auto then = [weak, editor, request = std::move(request), delta,
                 finish](Result<json> made) mutable {
        const auto owner = weak.lock();
        if (!owner) return finish(fail(window_unavailable_message));
        if (!made) return finish(made.failure());
        const bool layoutOnly = (*made)["layoutOnly"].get<bool>();
        json merged = std::move((*made)["session"]);
        // The ids are collected while `merged` still holds the session; setSession takes it away
        // below.
        const auto taken = idSet(merged);
        std::vector<json> rememberedTabs = editor->pendingTabs();
        const std::string* version = project::stringArg(request, "sessionVersion");
        auto rememberedSession = editor->setSession(
            std::move(merged), version ? std::optional<std::string>(*version) : std::nullopt);
        std::vector<json> waiting = rememberedTabs;
        // A waiting tab that the new session contains now belongs to the page and must leave the
        // list. If it stayed, sessionDocuments would bring the tab back after the page had closed
        // it.
        if (std::erase_if(waiting, [&](const json& tab) {
                return taken.contains(stringOr(tab, "id", ""));
            }) > 0)
            editor->setPendingTabs(std::move(waiting));
        owner->saveSession(
            nullptr, layoutOnly,
            [weak, editor, request = std::move(request), delta, finish,
             rememberedSession = std::move(rememberedSession),
             rememberedTabs = std::move(rememberedTabs)](std::optional<std::string> error) {
                const auto app = weak.lock();
                if (error) {
                    // Both go back together. With the old session but the shortened list, a tab
                    // the page had just taken over would be in neither and its text lost.
                    editor->putBackSession(rememberedSession);
                    editor->setPendingTabs(rememberedTabs);
                    return finish(fail(*error));
                }
                if (app && app->shared(*editor)) app->updateWindowTitle(*editor);
                // Comes after the save, so an update that was rolled back leaves no snapshot.
                recordHistory(*editor, editor->sharedSession(), request, delta);
                finish(std::optional<json>(true));
            });
    };
    // A short text of a short session is merged at once: the hop to the file queue and back
    // would cost more. A long document's text is copied for the merge, which the window must
    // not wait for.
    if (sent->is_string() &&
        sent->get_ref<const std::string&>().size() + textBytes(editor->session()) <
            read_at_once_limit)
        session::runNow(merge, then);
    else
        session::onQueue(app->recoveryIO, app->main, merge, then);
}

static bool servePersistAction(App& app, EditorContext& editor, json request,
                               const PageReply& reply, bool delta) {
    // A long session text arrives in parts ahead of the request, which then names them.
    if (request.contains("sessionParts")) {
        // The parts are joined before anything is queued, so a missing part is answered at once
        // and the stored session stays untouched.
        auto text = documents::requestText(*app.textParts, request, "session");
        if (!text) {
            reply.error(documents::text_part_missing_message);
            return true;
        }
        request.erase("sessionParts");
        request["session"] = std::move(*text);
    }
    // Behind a shared pointer the text is not copied again with each callback that carries the
    // request. A request without a session becomes null here, which parseSessionText refuses as
    // corrupt.
    auto sent = std::make_shared<const json>(
        request.contains("session") ? std::move(request["session"]) : json());
    request.erase("session");
    std::weak_ptr<App> weak = app.weak_from_this();
    app.enqueueRecovery(
        [weak, kept = app.shared(editor), request = std::move(request), sent,
         delta](session::Finish finish) {
            const auto owner = weak.lock();
            if (!owner) return finish(fail(window_unavailable_message));
            updateFromPage(owner, kept, request, sent, delta, finish);
        },
        chainReply(reply));
    return true;
}

bool servePersist(App& app, EditorContext& editor, const json& request, const PageReply& reply) {
    return servePersistAction(app, editor, request, reply, false);
}

bool servePersistDelta(App& app, EditorContext& editor, const json& request,
                       const PageReply& reply) {
    return servePersistAction(app, editor, request, reply, true);
}

} // namespace gwpp
