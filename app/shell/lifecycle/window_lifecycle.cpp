// Closing an editor window hides it and keeps its editor; the windows come back through
// "Show All Editor Windows", a second start, or any path that focuses an editor.

#include "bridge/page_events.hpp"
#include "shell/app.hpp"

namespace gwpp {

platform::TimerId App::later(double seconds, EditorContext& editor,
                             std::function<void(App&, EditorContext&)> work) {
    std::weak_ptr<App> weakApp = weak_from_this();
    std::weak_ptr<EditorContext> weakEditor = shared(editor);
    return main.after(seconds, [weakApp, weakEditor, work = std::move(work)] {
        const auto app = weakApp.lock();
        const auto target = weakEditor.lock();
        if (app && target && app->shared(*target)) work(*app, *target);
    });
}

bool App::hideEditorWindow(platform::Window& window) {
    EditorContext* editor = editorForWindow(window);
    if (!editor) return true;
    dismissStartupWelcome(*editor);
    pdfExport.windowClosing(window);
    stopEditorProcesses(*editor);
    editor->setFileWatching(false);
    window.orderOut();
    shortcutCaptureWindows.erase(editor->id);
    applyKeyboardShortcuts();
    mainMenu.refresh();
    // The page saves its session through its own bridge actions; nobody waits for it.
    editor->web->evaluateScript("window.flushSession?.()");
    return false;
}

bool App::windowShouldClose(platform::Window& window) {
    return hideEditorWindow(window);
}

void App::stopEditorProcesses(EditorContext& editor) {
    editor.codingProcesses.shutDown();
}

void App::dismissStartupWelcome(EditorContext& editor) {
    if (startupWelcomeEditor.lock().get() == &editor) startupWelcomeEditor.reset();
    editor.web->evaluateScript(pageEventScript("startup-welcome-dismiss"));
}

void App::showAllEditors() {
    EditorContext* key = keyEditor();
    if (!key) return;
    for (const auto& editor : editors) {
        if (editor.get() == key) continue;
        editor->setFileWatching(true);
        platform::Window& window = *editor->window;
        if (window.isMiniaturized()) window.deminiaturize();
        // A window restored hidden was never faded in.
        if (window.alpha() < 1) window.setAlpha(1);
        window.orderFront();
    }
    focusEditor(*key);
}

void App::windowBecameKey(platform::Window& window) {
    EditorContext* editor = editorForWindow(window);
    if (!editor) return;
    preferredEditor = shared(*editor);
    editor->setFileWatching(true);
    applyKeyboardShortcuts();
    mainMenu.refresh();
    showStartupWelcome(*editor);
    later(render_probe_after_key_seconds, *editor,
          [](App& app, EditorContext& target) { app.probeRenderHealth(target); });
}

void App::windowMiniaturized(platform::Window& window) {
    if (EditorContext* editor = editorForWindow(window)) dismissStartupWelcome(*editor);
}

// The application's reopen: with every window hidden, all of them come back.
void App::reopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) {
        scheduleSkyferryStartupInstall();
        showAllEditors();
    } else if (EditorContext* editor = keyEditor()) {
        focusEditor(*editor);
    }
}

} // namespace gwpp
