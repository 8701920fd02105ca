/*
 * Starts the application once, takes it down, and passes platform callbacks on to the parts that
 * do the work. Page messages go through scriptMessage to the dispatcher, opened files to the
 * pending-file delivery, and window frames to the user defaults.
 */
#include "shell/app.hpp"

#include "base/standard_path.hpp"
#include "shell/file_url.hpp"
#include "shell/frame_autosave.hpp"
#include "shell/skyferry_settings.hpp"
#include "shell/window_id.hpp"

namespace gwpp {

// Members are initialized in the order of their declaration, so `main` is already bound when
// pdfExport and recoveryChain take it.
App::App(platform::Application& application, platform::UserDefaults& defaults, std::string store,
         std::span<const Route> routes)
    : application(application), main(application.mainQueue()), defaults(defaults),
      store(std::move(store)), pdfExport(main, application.resourcesFolder()), recoveryChain(main),
      editorPagePath_(
          base::standardizePath(application.resourcesFolder() + "/" + editor_page_name)),
      dispatcher_(routes) {}

App::~App() {
    if (healthTimer) main.cancel(*healthTimer);
    stopSkyferryForQuit();
}

void App::finishLaunching() {
    // A repeated call must not build the menus or restore the session a second time.
    if (launched_) return;
    launched_ = true;
    applyAppIconPreference();
    mainMenu.build();
    applyKeyboardShortcuts();
    mainMenu.installStatusItem();
    scheduleSkyferryStartupInstall();
    if (!healthTimer) {
        // The timer holds the App weakly, so it does not keep it alive. This needs an App owned by
        // a shared_ptr; otherwise `weak` is empty and the ticks do nothing.
        std::weak_ptr<App> weak = weak_from_this();
        healthTimer = main.every(health_timer_interval_seconds, [weak] {
            if (const auto app = weak.lock()) app->healthTimerTick();
        });
    }
    // The restore reads the stored session on the recovery queue, then runs on the main queue;
    // until then no editor window exists.
    restoreSessionAtLaunch();
}

platform::WebView* App::openNewWindow() {
    const auto editor = makeEditorWindow(newWindowId(), nlohmann::json::object());
    focusEditor(*editor);
    // A plain pointer: it does not keep the web view alive for the caller.
    return editor->web.get();
}

void App::windowFrameChanged(platform::Window& window) {
    const auto name = window.frameAutosaveName();
    // A window without an autosave name has no key to store its frame under.
    if (!name.empty()) saveWindowFrame(defaults, name, window.frame());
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
    // Null names no particular editor as the receiver.
    deliverPendingFiles(paths, nullptr);
}

} // namespace gwpp
