#include "shell/app.hpp"

#include "base/standard_path.hpp"
#include "shell/file_url.hpp"
#include "shell/frame_autosave.hpp"
#include "shell/window_id.hpp"

namespace gwpp {

App::App(platform::Application& application, platform::UserDefaults& defaults, std::string store,
         std::span<const Route> routes)
    : application(application), main(application.mainQueue()), defaults(defaults),
      store(std::move(store)), recoveryChain(main),
      editorPagePath_(
          base::standardizePath(application.resourcesFolder() + "/" + editor_page_name)),
      dispatcher_(routes) {}

App::~App() {
    if (healthTimer) main.cancel(*healthTimer);
}

void App::finishLaunching() {
    if (launched_) return;
    launched_ = true;
    applyAppIconPreference();
    mainMenu.build();
    applyKeyboardShortcuts();
    mainMenu.installStatusItem();
    scheduleSkyferryStartupInstall();
    if (!healthTimer) {
        std::weak_ptr<App> weak = weak_from_this();
        healthTimer = main.every(health_timer_interval_seconds, [weak] {
            if (const auto app = weak.lock()) app->healthTimerTick();
        });
    }
    // The restore reads the stored session on the recovery queue, then runs on the main queue;
    // until then no editor window exists.
    restoreSessionAtLaunch();
}

void App::reopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) scheduleSkyferryStartupInstall();
    if (EditorContext* editor = keyEditor()) focusEditor(*editor);
}

platform::WebView* App::openNewWindow() {
    const auto editor = makeEditorWindow(newWindowId(), nlohmann::json::object());
    focusEditor(*editor);
    return editor->web.get();
}

void App::windowFrameChanged(platform::Window& window) {
    const auto name = window.frameAutosaveName();
    if (!name.empty()) saveWindowFrame(defaults, name, window.frame());
}

// Closing hides the window and keeps its editor. Until the application has menus, the
// last visible window's close also ends the application, so that it can be quit at all.
bool App::windowShouldClose(platform::Window& window) {
    EditorContext* editor = editorForWindow(window);
    if (!editor) return true;
    window.orderOut();
    editor->setFileWatching(false);
    shortcutCaptureWindows.erase(editor->id);
    applyKeyboardShortcuts();
    mainMenu.refresh();
    bool anyVisible = false;
    for (const auto& other : editors)
        anyVisible = anyVisible || other->window->isVisible();
    if (!anyVisible) application.terminate();
    return false;
}

void App::scriptMessage(platform::WebView& web, platform::ScriptMessage message,
                        platform::ScriptReply reply) {
    dispatchBridgeAction(web, std::move(message), PageReply(std::move(reply), main));
}

void App::dispatchBridgeAction(platform::WebView& sender, platform::ScriptMessage message,
                               PageReply reply) {
    dispatcher_.dispatch(*this, sender, std::move(message), std::move(reply));
}

void App::openFiles(const std::vector<std::string>& paths) {
    deliverPendingFiles(paths, nullptr);
}

} // namespace gwpp
