// Restore at launch: every window of the stored session, the preferred one in front with the
// files opened during launch, and the recent lists of older sessions.

#include "shell/app.hpp"
#include "shell/session/session_files.hpp"
#include "shell/window_id.hpp"

#include <set>

namespace gwpp {

using nlohmann::json;

// Each key names both a list inside a window's session and the entry in the app defaults that the
// list is copied to.
static constexpr const char* recent_keys[] = {"recentFiles", "recentFolders"};
// Counts over all windows together: 30 paths from the first and 20 new ones from the next give 40,
// and the last 10 are dropped.
static constexpr std::size_t recent_limit = 40;
static constexpr const char* notice_button = "OK";

// The file is read on the recovery queue and the windows are built back on the main queue. The job
// copies the store path and holds the app weakly, so a waiting read does not keep it alive.
void App::restoreSessionAtLaunch() {
    std::weak_ptr<App> weak = weak_from_this();
    platform::MainQueue* queue = &main;
    recoveryIO.async([weak, queue, store = store] {
        auto stored = session::readStoredSession(store);
        queue->post([weak, stored = std::move(stored)]() mutable {
            const auto app = weak.lock();
            if (!app) return;
            // Only the session is moved out, so the problem can still be read below. Without a
            // stored session this still runs, and opens one empty window.
            app->restoreWindows(std::move(stored.session));
            // Said once, after the windows exist, so the user sees what could be kept.
            if (stored.problem)
                app->main.post([weak, problem = *stored.problem] {
                    if (const auto still = weak.lock())
                        still->application.alerts().runModal({problem, "", {notice_button}});
                });
        });
    });
}

static bool isArrayOfObjects(const json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_object()) return false;
    return true;
}

// Merges one recent list in the given window order, the first occurrence winning: [a, b] then [b,
// c] gives [a, b, c]. A key the defaults already have is left alone.
static void fillRecentList(App& app, const char* key, const std::vector<EditorContext*>& order) {
    if (app.defaults.get(key)) return;
    json list = json::array();
    std::set<std::string> seen;
    for (const EditorContext* editor : order) {
        const auto found =
            editor->session().is_object() ? editor->session().find(key) : editor->session().end();
        if (found == editor->session().end() || !found->is_array()) continue;
        bool allStrings = true;
        for (const auto& item : *found)
            allStrings = allStrings && item.is_string();
        // One entry that is not a string drops this window's whole list, before any of it counts
        // as seen.
        if (!allStrings) continue;
        for (const auto& item : *found)
            if (list.size() < recent_limit && seen.insert(item.get<std::string>()).second)
                list.push_back(item);
    }
    app.defaults.set(key, std::move(list));
}

void App::restoreWindows(std::optional<json> stored) {
    const json none;
    const json& session = stored ? *stored : none;
    const auto field = [&](const char* key) {
        return session.is_object() && session.contains(key) ? session[key] : json();
    };
    const json generation = field("generation");
    // Without a generation, saveSession turns a layout-only save into a full one, since a layout
    // needs a session.json to belong to.
    recoveryGeneration.reset();
    if (generation.is_string()) recoveryGeneration = generation.get<std::string>();

    const json windows = field("windows");
    if (isArrayOfObjects(windows)) {
        for (const auto& entry : windows) {
            const auto id = entry.find("id");
            const auto windowSession = entry.find("session");
            if (id == entry.end() || !id->is_string() || windowSession == entry.end() ||
                !windowSession->is_object())
                continue;
            bool taken = false;
            for (const auto& editor : editors)
                taken = taken || editor->id == id->get<std::string>();
            // Of two entries with the same id the first one wins.
            if (taken) continue;
            const auto editor = makeEditorWindow(id->get<std::string>(), *windowSession);
            const auto visible = entry.find("visible");
            // Only an explicit false hides a window; a missing or mistyped value shows it.
            const bool hidden =
                visible != entry.end() && visible->is_boolean() && !visible->get<bool>();
            if (!hidden) editor->pendingReveal = true;
        }
    }
    // A session without usable windows may carry its documents at the top level; the whole object
    // then becomes one window's session.
    if (editors.empty()) {
        const json docs = field("docs");
        makeEditorWindow(newWindowId(),
                         isArrayOfObjects(docs) ? session : json{{"docs", json::array()}});
    }

    std::shared_ptr<EditorContext> preferred;
    const json active = field("activeWindow");
    for (const auto& editor : editors)
        if (!preferred && active.is_string() && editor->id == active.get<std::string>())
            preferred = editor;
    // Without a stored active window, the last shown one is taken: A shown, B hidden, C shown
    // gives C.
    for (auto it = editors.rbegin(); !preferred && it != editors.rend(); ++it)
        if ((*it)->window->isVisible() || (*it)->pendingReveal) preferred = *it;
    if (!preferred) preferred = editors.front();
    preferredEditor = preferred;

    // The preferred window leads, so its recent entries come first and are the last to fall to the
    // limit.
    std::vector<EditorContext*> order{preferred.get()};
    for (const auto& editor : editors)
        if (editor != preferred) order.push_back(editor.get());
    for (const char* key : recent_keys)
        fillRecentList(*this, key, order);

    startupWelcomeEditor = preferred;
    preferred->pendingFiles = std::move(pendingFiles);
    pendingFiles.clear();
    focusEditor(*preferred);
}

} // namespace gwpp
