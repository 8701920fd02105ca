/*
 * Creates editor windows, finds them again from a web view or native window, and brings them
 * forward once their page is up. A new window starts fully transparent; the page load, or a
 * fallback timer, ends in revealWindow, which carries out what focusEditor put off while the page
 * was not ready. The delayed calls made with main.after hold weak references and ask shared()
 * whether the editor is still listed, so they leave a removed window alone. preferredEditor and
 * startupWelcomeEditor carry state between focusing, revealing and the welcome.
 */
#include "bridge/page_events.hpp"
#include "shell/app.hpp"
#include "shell/file_url.hpp"
#include "shell/frame_autosave.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/window_title.hpp"

namespace gwpp {

std::string App::editorPagePath() const {
    return editorPagePath_;
}

std::string App::editorPageURL() const {
    return fileURLFromPath(editorPagePath());
}

// Finds the owning pointer by comparing addresses. Null means the editor is no longer in the list,
// which delayed calls take as their sign to do nothing.
std::shared_ptr<EditorContext> App::shared(EditorContext& editor) const {
    for (const auto& candidate : editors)
        if (candidate.get() == &editor) return candidate;
    return nullptr;
}

// Compares with the web view the editor holds now, so a view that has since been replaced finds no
// editor.
EditorContext* App::editorForWebView(const platform::WebView& web) const {
    for (const auto& editor : editors)
        if (editor->web.get() == &web) return editor.get();
    return nullptr;
}

EditorContext* App::editorForWindow(const platform::Window& window) const {
    for (const auto& editor : editors)
        if (editor->window.get() == &window) return editor.get();
    return nullptr;
}

EditorContext* App::keyEditor() const {
    // The key window may belong to no editor, in which case the search goes on to preferredEditor
    // and then to the first in the list.
    if (platform::Window* key = application.keyWindow())
        if (EditorContext* editor = editorForWindow(*key)) return editor;
    if (preferredEditor) return preferredEditor.get();
    return editors.empty() ? nullptr : editors.front().get();
}

std::shared_ptr<platform::WebView> App::makeWebView() {
    return std::shared_ptr<platform::WebView>(application.makeWebView(*this));
}

void App::attachDroppedFiles(const std::shared_ptr<EditorContext>& editor, platform::WebView& web) {
    // Both references are weak: the editor holds the web view and the view holds this callback, so
    // a strong one would keep the editor alive in a cycle.
    web.setOpenDroppedFiles([weakApp = weak_from_this(),
                             weakEditor = std::weak_ptr(editor)](std::vector<std::string> paths) {
        const auto app = weakApp.lock();
        const auto target = weakEditor.lock();
        if (app && target) app->deliverDroppedFiles(std::move(paths), *target);
    });
}

void App::restoreFrame(platform::Window& window, const std::string& autosaveName) {
    // A saved frame wins; otherwise the window takes the key editor's size, shifted so that it
    // does not cover it exactly, and with no editor at all it is centred.
    if (const auto frame = savedWindowFrame(defaults, autosaveName)) {
        window.setFrame(*frame);
    } else if (EditorContext* key = keyEditor()) {
        // Below and to the right of the key window: y grows downwards here.
        auto frame = key->window->frame();
        frame.x += cascade_offset;
        frame.y += cascade_offset;
        window.setFrame(frame);
    } else {
        window.center();
    }
    window.setFrameAutosaveName(autosaveName);
}

std::shared_ptr<EditorContext> App::makeEditorWindow(std::string id, nlohmann::json session) {
    auto web = makeWebView();
    std::shared_ptr<platform::Window> window = application.makeWindow({}, *web, *this);
    // Stays invisible while the page loads; revealWindow or focusEditor makes it opaque later.
    window->setAlpha(0);
    // Must come before the editor is listed and before id is moved away: an empty list marks the
    // first window, whose fixed name finds its frame again whatever its id.
    const std::string autosaveName =
        editors.empty() ? first_window_autosave_name : window_autosave_prefix + id;
    // The autosave name is set after the frame is restored, so restoring saves nothing.
    restoreFrame(*window, autosaveName);

    auto editor =
        std::make_shared<EditorContext>(std::move(id), window, web, std::move(session),
                                        application.resourcesFolder(), application.mainQueue());
    attachDroppedFiles(editor, *web);
    std::weak_ptr<App> weakApp = weak_from_this();
    std::weak_ptr<EditorContext> weakEditor = editor;
    // Listed before the title is set and the page loads, as the title takes its number from the
    // list and pageFinishedLoading looks the editor up there.
    editors.push_back(editor);
    updateWindowTitle(*editor);
    web->loadFile(editorPagePath(), application.resourcesFolder());
    // A page that never reports its load must not leave the window invisible, so after this delay
    // it is revealed as it is. If pageReady was set meanwhile, nothing happens.
    main.after(reveal_fallback_seconds, [weakApp, weakEditor] {
        const auto app = weakApp.lock();
        const auto target = weakEditor.lock();
        if (!app || !target || !app->shared(*target) || target->pageReady) return;
        app->revealWindow(*target, true);
    });
    return editor;
}

void App::updateWindowTitle(EditorContext& editor) {
    // Positions count from one, so the third editor in the list gets 3; an editor that is not
    // listed gets 1.
    std::size_t position = 1;
    for (std::size_t i = 0; i < editors.size(); ++i)
        if (editors[i].get() == &editor) position = i + 1;
    editor.window->setTitle(windowTitle(position, editor.session()));
    mainMenu.refresh();
}

void App::revealWindow(EditorContext& editor, bool showWelcome) {
    editor.pageReady = true;
    editor.recovering = false;
    platform::Window& window = *editor.window;
    // Nobody asked for this window to come forward: one already on screen just becomes opaque, and
    // neither its order nor its file watching changes.
    if (!editor.pendingReveal) {
        if (window.alpha() < 1 && window.isVisible()) window.setAlpha(1);
        return;
    }
    // Both requests are read and cleared before the window is shown, so a repeated reveal does not
    // order it forward or take the focus again.
    const bool takeKey = editor.pendingKeyFocus;
    editor.pendingReveal = false;
    editor.pendingKeyFocus = false;
    editor.setFileWatching(true);
    if (window.isMiniaturized()) window.deminiaturize();
    if (takeKey) {
        window.makeKeyAndOrderFront();
        preferredEditor = shared(editor);
        application.activate();
    } else {
        window.orderFront();
    }
    if (window.alpha() < 1) window.fadeIn(fade_in_seconds);
    // A window that came up behind the others does not use up the startup welcome.
    if (takeKey && showWelcome) showStartupWelcome(editor);
}

void App::focusEditor(EditorContext& editor) {
    // Only the wish is recorded here, and revealWindow fulfils it. preferredEditor is set at once
    // so that keyEditor can already choose this window.
    if (!editor.pageReady) {
        editor.pendingReveal = true;
        editor.pendingKeyFocus = true;
        preferredEditor = shared(editor);
        return;
    }
    platform::Window& window = *editor.window;
    editor.setFileWatching(true);
    if (window.isMiniaturized()) window.deminiaturize();
    if (window.alpha() < 1) window.setAlpha(1);
    window.makeKeyAndOrderFront();
    preferredEditor = shared(editor);
    application.activate();
    showStartupWelcome(editor);
}

void App::showStartupWelcome(EditorContext& editor) {
    // The welcome belongs to one editor and is given once: this method and takeStartupWelcome both
    // clear the claim, so whichever comes first has it.
    if (!editor.welcomeReady || startupWelcomeEditor.lock().get() != &editor) return;
    if (!editor.window->isVisible() || editor.window->isMiniaturized()) return;
    startupWelcomeEditor.reset();
    editor.web->evaluateScript(pageEventScript("startup-welcome"));
}

bool App::takeStartupWelcome(EditorContext& editor) {
    if (startupWelcomeEditor.lock().get() != &editor) return false;
    // Refusing here keeps the claim, so the welcome can still be shown when the window is on
    // screen.
    if (!editor.window->isVisible() || editor.window->isMiniaturized()) return false;
    startupWelcomeEditor.reset();
    return true;
}

void App::pageFinishedLoading(platform::WebView& web) {
    EditorContext* editor = editorForWebView(web);
    if (!editor) return;
    // A new page is not recording keys, whatever its predecessor was doing.
    if (shortcutCaptureWindows.erase(editor->id)) applyKeyboardShortcuts();
    // A new page: the jobs the last one started have nobody left to answer.
    folderTools.cancelJobsOf(editor);
    std::weak_ptr<App> weakApp = weak_from_this();
    std::weak_ptr<EditorContext> weakEditor = shared(*editor);
    // Kept only to compare addresses: it is used after it has matched the view the editor holds,
    // which is then certainly alive. A view replaced during the delay fails the match.
    const platform::WebView* loaded = &web;
    main.after(page_loaded_delay_seconds, [weakApp, weakEditor, loaded] {
        const auto app = weakApp.lock();
        const auto target = weakEditor.lock();
        if (!app || !target || !app->shared(*target) || target->web.get() != loaded) return;
        app->pageDidLoad(*target, *loaded);
    });
}

void App::pageDidLoad(EditorContext& editor, const platform::WebView& web) {
    // The fallback timer may have revealed the window already; then only the render probe remains
    // to be set up.
    if (!editor.pageReady) revealWindow(editor, true);
    const platform::WebView* loaded = &web;
    later(render_probe_after_load_seconds, editor, [loaded](App& app, EditorContext& target) {
        if (target.web.get() == loaded) app.probeRenderHealth(target);
    });
}

bool App::decideNavigation(platform::WebView& web, const platform::NavigationRequest& request) {
    const auto decision = gwpp::decideNavigation(request, editorPagePath());
    // The file is handed over whether or not the navigation is allowed. A view without an editor
    // gives null, for which deliverPendingFiles picks the key editor.
    if (decision.fileToOpen) deliverPendingFiles({*decision.fileToOpen}, editorForWebView(web));
    return decision.allow;
}

} // namespace gwpp
