// Quitting: every page saves its session, hidden ones too, then the layout is saved through
// the session chain; only then does the application end without asking.

#include "shell/app.hpp"
#include "shell/lifecycle/page_flush.hpp"
#include "shell/menus/resource_icon.hpp"

namespace gwpp {

bool App::shouldTerminate() {
    if (quitting) return false; // the quit under way gives the only answer
    if (editors.empty()) return true;
    quitting = true;
    cancelPdfExport();
    main.post([weak = weak_from_this()] {
        if (const auto app = weak.lock()) app->runQuitFlow();
    });
    return false;
}

void App::runQuitFlow() {
    std::vector<std::weak_ptr<EditorContext>> pages(editors.begin(), editors.end());
    flushNextForQuit(std::move(pages));
}

// One page after another; the first that fails ends the flushing.
void App::flushNextForQuit(std::vector<std::weak_ptr<EditorContext>> remaining) {
    std::weak_ptr<App> weak = weak_from_this();
    while (!remaining.empty()) {
        const auto editor = remaining.front().lock();
        remaining.erase(remaining.begin());
        if (!editor || !shared(*editor)) continue;
        flushPage(editor->web, main, quit_flush_script, quit_flush_limit_seconds,
                  [weak, remaining](std::optional<std::string> error) {
                      const auto app = weak.lock();
                      if (!app) return;
                      if (error) return app->quitFailed(*error);
                      app->flushNextForQuit(remaining);
                  });
        return;
    }
    enqueueRecovery(
        [weak](session::Finish finish) {
            const auto app = weak.lock();
            if (!app) return finish(std::optional<nlohmann::json>());
            app->saveSession(nullptr, true, [finish](std::optional<std::string> error) {
                if (error) return finish(fail(*error));
                finish(std::optional<nlohmann::json>());
            });
        },
        [weak](std::optional<nlohmann::json>, std::optional<std::string> error) {
            const auto app = weak.lock();
            if (!app) return;
            if (error) return app->quitFailed(*error);
            app->shutDownEditors();
            app->application.replyToTermination(true);
        });
}

void App::quitFailed(const std::string& error) {
    const std::string resources = application.resourcesFolder();
    platform::AlertContent alert{quit_alert_message,
                                 error,
                                 {"Keep Editing", "Quit"},
                                 0,
                                 {resourceIcon(resources, "rename"), resourceIcon(resources, "x")}};
    const bool quit = application.alerts().runModal(alert) == 1;
    if (quit) shutDownEditors();
    quitting = false;
    application.replyToTermination(quit);
}

void App::shutDownEditors() {
    folderTools.cancelAll();
    for (const auto& editor : editors) {
        stopEditorProcesses(*editor);
        FileWatch* watch = editor->fileWatch.get();
        watch->queue().sync([watch] { watch->close(); });
    }
    stopSkyferryForQuit();
}

} // namespace gwpp
