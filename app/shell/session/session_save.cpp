// The chain every session operation runs on, the one writer of the session files, and the
// tear-down of a window that a session operation has to give up.

#include "shell/app.hpp"
#include "shell/session/session_files.hpp"
#include "shell/window_id.hpp"

namespace gwpp {

using nlohmann::json;

void App::enqueueRecovery(session::Operation operation, session::ChainReply reply) {
    recoveryChain.enqueue(std::move(operation), std::move(reply));
}

void App::saveSession(EditorContext* forWindow, bool layoutOnly,
                      std::function<void(std::optional<std::string> error)> done) {
    // A snapshot taken on the main queue: the write never reads an editor's fields. A window
    // whose session did not change since a save of the same form gives that save's text.
    const bool layout = layoutOnly && recoveryGeneration.has_value();
    struct Entry {
        session::StoredWindow stored;
        std::shared_ptr<const json> session; // to be written out, when no text is kept
        std::weak_ptr<EditorContext> editor;
        std::uint64_t revision;
    };
    auto entries = std::make_shared<std::vector<Entry>>();
    for (const auto& editor : editors) {
        const platform::Window& window = *editor->window;
        // A window about to be revealed counts as shown, so that an early save of another
        // window's page does not store it hidden.
        const bool visible = editor.get() == forWindow || window.isVisible() ||
                             window.isMiniaturized() || editor->pendingReveal;
        const auto& kept = layout ? editor->storedLayoutText : editor->storedFullText;
        Entry entry{{editor->id, nullptr, visible}, nullptr, editor, editor->sessionRevision()};
        if (kept.text && kept.revision == entry.revision)
            entry.stored.session = kept.text;
        else if (!layout && editor->pendingTabs().empty() && editor->session().contains("docs"))
            entry.session = editor->sharedSession(); // as it is, not copied here
        else
            entry.session = std::make_shared<const json>(
                session::sessionDocuments(editor->session(), editor->pendingTabs(), !layout));
        entries->push_back(std::move(entry));
    }
    const std::string generation = layout ? *recoveryGeneration : newWindowId();
    std::string activeWindow;
    if (forWindow)
        activeWindow = forWindow->id;
    else if (const EditorContext* key = keyEditor())
        activeWindow = key->id;

    std::weak_ptr<App> weak = weak_from_this();
    session::onQueue(
        recoveryIO, main,
        [layout, generation, activeWindow, entries, target = store] {
            std::vector<session::StoredWindow> windows;
            for (auto& entry : *entries) {
                if (entry.session) {
                    entry.stored.session = std::make_shared<const std::string>(
                        session::storedSessionText(*entry.session, layout));
                    entry.session.reset();
                }
                windows.push_back(entry.stored);
            }
            session::writeSessionText(
                layout, session::sessionFileText(generation, activeWindow, windows), target);
            return json();
        },
        [weak, layout, generation, entries, done = std::move(done)](Result<json> written) {
            const auto app = weak.lock();
            for (const auto& entry : *entries) {
                const auto editor = entry.editor.lock();
                if (!editor || !entry.stored.session) continue;
                auto& kept = layout ? editor->storedLayoutText : editor->storedFullText;
                kept = {entry.revision, entry.stored.session};
            }
            if (app && written) app->recoveryGeneration = generation;
            done(written ? std::nullopt : std::optional<std::string>(written.error()));
        });
}

void App::tearDownWebView(EditorContext& editor) {
    const auto kept = shared(editor);
    if (!kept) return;
    folderTools.cancelJobsOf(kept.get());
    stopEditorProcesses(*kept);
    FileWatch* watch = kept->fileWatch.get();
    watch->queue().sync([watch] { watch->close(); });
    std::erase(editors, kept);
    if (preferredEditor == kept) preferredEditor.reset();
    if (shortcutCaptureWindows.erase(kept->id)) applyKeyboardShortcuts();
    // The window and its page go with the last reference: the page's handler is removed and
    // its window destroyed then, so nothing it sends later reaches the bridge.
    kept->window->orderOut();
    mainMenu.refresh();
}

} // namespace gwpp
