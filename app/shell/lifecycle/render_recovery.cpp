// Render recovery: a page that crashed, failed to load or stopped painting is asked to save
// its session, then replaced by a fresh copy of the editor page that restores from it.

#include "shell/app.hpp"
#include "shell/lifecycle/page_flush.hpp"
#include "shell/lifecycle/recovery_log.hpp"
#include "shell/session/session_files.hpp"

#include <algorithm>

namespace gwpp {

// Repeated recoveries of one window wait longer each time, up to half a minute.
static double recoveryBackOff(int attempts) {
    return std::min(4.0 * attempts + 4.0, 30.0);
}

void App::webProcessTerminated(platform::WebView& web) {
    if (EditorContext* editor = editorForWebView(web))
        recoverWindow(*editor, "WebContent process terminated");
}

void App::navigationFailed(platform::WebView& web, const std::string& description) {
    EditorContext* editor = editorForWebView(web);
    if (!editor) return;
    std::weak_ptr<platform::WebView> failed = editor->web;
    later(navigation_failure_delay_seconds, *editor,
          [failed, description](App& app, EditorContext& target) {
              const auto web = failed.lock();
              if (web && target.web == web)
                  app.recoverWindow(target, "navigation failed: " + description);
          });
}

void App::recoverWindow(EditorContext& editor, const std::string& reason) {
    if (quitting || !shared(editor) || editor.recovering) return;
    const double delay = recoveryBackOff(editor.recoveryAttempts);
    // A deferred request runs when its delay is up; rounding must not defer it once more.
    if (main.now() - editor.lastRecoveryAt < delay - 1e-3) {
        later(delay, editor,
              [reason](App& app, EditorContext& target) { app.recoverWindow(target, reason); });
        return;
    }
    editor.recovering = true;
    ++editor.recoveryAttempts;
    editor.lastRecoveryAt = main.now();
    logRenderRecovery("recovering window after: " + reason);
    editor.healthProbeID.reset();
    if (editor.healthProbeTimeout) main.cancel(*editor.healthProbeTimeout);
    editor.healthProbeTimeout.reset();
    editor.healthFailures = 0;

    const std::shared_ptr<platform::WebView> old = editor.web;
    old->detachDelegate();
    auto replace = [weakApp = weak_from_this(), weakEditor = std::weak_ptr(shared(editor)),
                    old](std::optional<std::string>) {
        const auto app = weakApp.lock();
        const auto target = weakEditor.lock();
        if (app && target && target->web == old) app->replaceWebView(*target);
    };
    // A page still loading has no session to give; it is replaced when the second is up.
    if (!old->isLoading())
        flushPage(old, main, recovery_flush_script, recovery_flush_limit_seconds, replace);
    else
        main.after(recovery_flush_limit_seconds, [replace] { replace(std::nullopt); });
}

void App::replaceWebView(EditorContext& editor) {
    if (quitting || !shared(editor)) return;
    // Nobody is left to answer the old page's folder jobs.
    folderTools.cancelJobsOf(&editor);
    editor.healthProbeID.reset();
    if (editor.healthProbeTimeout) main.cancel(*editor.healthProbeTimeout);
    editor.healthProbeTimeout.reset();
    const std::shared_ptr<platform::WebView> old = editor.web;
    old->stopLoading();
    old->detachDelegate();

    auto web = makeWebView();
    attachDroppedFiles(shared(editor), *web);
    editor.setWebView(web);
    editor.window->setContent(*web);
    // The new page records no keys, whatever the old one was doing.
    if (shortcutCaptureWindows.erase(editor.id)) applyKeyboardShortcuts();
    logRenderRecovery("replaced web view");
    editor.welcomeReady = false;
    editor.pageReady = false;
    editor.pendingReveal = true;
    editor.pendingKeyFocus = false;
    web->loadFile(editorPagePath(), application.resourcesFolder());
    std::weak_ptr<platform::WebView> loading = web;
    later(reveal_fallback_seconds, editor, [loading](App& app, EditorContext& target) {
        if (target.web == loading.lock() && !target.pageReady) app.revealWindow(target, false);
    });
}

void App::logRenderRecovery(const std::string& message) const {
    gwpp::logRenderRecovery(session::folderOf(store), message);
}

} // namespace gwpp
