#pragma once
// The one application-wide object: delegate of the application, of every editor window and
// web view, and receiver of every page message.

#include "bridge/dispatcher.hpp"
#include "bridge/documents/text_parts.hpp"
#include "platform/application.hpp"
#include "platform/serial_queue.hpp"
#include "platform/user_defaults.hpp"
#include "shell/app_icon.hpp"
#include "shell/editor_context.hpp"
#include "shell/menus/main_menu.hpp"
#include "shell/recent_files/recent_lists.hpp"
#include "shell/session/task_chain.hpp"
#include "tools/folder_tools/folder_tools.hpp"
#include "tools/pdf_export/export_service.hpp"
#include "tools/process_usage.hpp"
#include "tools/quick_capture/quick_capture_controller.hpp"
#include "tools/skyferry/skyferry_service.hpp"

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace gwpp {

inline constexpr double health_timer_interval_seconds = 5.0;
inline constexpr double reveal_fallback_seconds = 1.2;
inline constexpr double page_loaded_delay_seconds = 0.04;
inline constexpr double fade_in_seconds = 0.14;
inline constexpr double cascade_offset = 24;
inline constexpr const char* first_window_autosave_name = "EditorWindow";
inline constexpr const char* window_autosave_prefix = "EditorWindow-";
inline constexpr const char* editor_page_name = "index.html";
inline constexpr const char* session_file_name = "session.json";
inline constexpr double render_probe_after_load_seconds = 1.5;
inline constexpr double render_probe_after_key_seconds = 0.5;
inline constexpr double render_probe_timeout_seconds = 3.0;
inline constexpr double render_reprobe_seconds = 1.5;
inline constexpr int render_failures_to_recover = 2;
inline constexpr double navigation_failure_delay_seconds = 0.4;
inline constexpr const char* capture_while_quitting_message =
    "The editor is quitting. Your capture draft is kept.";
inline constexpr const char* quit_alert_message = "The session could not be saved. Quit anyway?";

class DefaultsInstallSettings;

class App final : public platform::ApplicationDelegate,
                  public platform::WindowDelegate,
                  public platform::WebViewDelegate,
                  public std::enable_shared_from_this<App> {
public:
    // `store` is the session file; its folder holds the other files of the session.
    App(platform::Application& application, platform::UserDefaults& defaults, std::string store,
        std::span<const Route> routes = bridgeRoutes());
    ~App() override;

    // Application delegate.
    void finishLaunching() override;
    void openFiles(const std::vector<std::string>& paths) override;
    void reopen(bool hasVisibleWindows) override;
    platform::WebView* openNewWindow() override;
    // The start of every quit: false answers later, through the quit flow.
    bool shouldTerminate() override;
    // Window delegate.
    void windowFrameChanged(platform::Window& window) override;
    bool windowShouldClose(platform::Window& window) override;
    void windowBecameKey(platform::Window& window) override;
    void windowResignedKey(platform::Window& window) override;
    void windowMiniaturized(platform::Window& window) override;
    // Web view delegate.
    void scriptMessage(platform::WebView& web, platform::ScriptMessage message,
                       platform::ScriptReply reply) override;
    bool decideNavigation(platform::WebView& web,
                          const platform::NavigationRequest& request) override;
    void pageFinishedLoading(platform::WebView& web) override;
    void webProcessTerminated(platform::WebView& web) override;
    void navigationFailed(platform::WebView& web, const std::string& description) override;

    // Editor windows.
    std::shared_ptr<EditorContext> makeEditorWindow(std::string id, nlohmann::json session);
    std::shared_ptr<platform::WebView> makeWebView();
    // Files dropped on the web view go to the editor, as when its window was made.
    void attachDroppedFiles(const std::shared_ptr<EditorContext>& editor, platform::WebView& web);
    std::string editorPagePath() const;
    std::string editorPageURL() const;
    EditorContext* editorForWebView(const platform::WebView& web) const;
    EditorContext* editorForWindow(const platform::Window& window) const;
    EditorContext* keyEditor() const;
    void focusEditor(EditorContext& editor);
    void revealWindow(EditorContext& editor, bool showWelcome);
    void showStartupWelcome(EditorContext& editor);
    // True once: when this is the welcome editor and its window is visible, not miniaturized.
    bool takeStartupWelcome(EditorContext& editor);
    void updateWindowTitle(EditorContext& editor);
    void pageDidLoad(EditorContext& editor, const platform::WebView& web);

    // Files handed to windows from outside their pages.
    void deliverPendingFiles(std::vector<std::string> paths, EditorContext* editor);
    void deliverDroppedFiles(std::vector<std::string> paths, EditorContext& editor);

    // The bridge.
    void dispatchBridgeAction(platform::WebView& sender, platform::ScriptMessage message,
                              PageReply reply);
    void broadcastPageEvent(const std::string& script, const EditorContext* sender);

    // Menus and shortcuts.
    // The editor whose window has the keyboard focus (not a dialog's, not another program's).
    EditorContext* activeEditor() const;
    // Runs "window.editorCommand?.('<word>')" in the key editor's page.
    void sendEditorCommand(std::string_view word);
    void applyKeyboardShortcuts();
    void quit();
    void showEditor();

    // Recent files and folders: the stored lists, the desktop's list and the menus together.
    Result<RecentChange> noteRecentPath(const nlohmann::json& request);
    void rewriteRecentPaths(const std::vector<std::string>& paths);
    void openRecentFile(const std::string& path);
    void showMoreRecentFiles();
    void clearRecentFiles();

    // Application icon: false when the icon's picture is missing (nothing changes then).
    bool applyAppIcon(AppIcon icon);
    void applyAppIconPreference();

    // The usage meter, made on first use.
    ProcessUsageSampler& processUsage();

    // Stops a running PDF export and cancels its open save panel (quitting does this).
    void cancelPdfExport() { pdfExport.cancel(); }

    // Runs `work` `seconds` from now if the App and the editor are still there, the editor still
    // one of the App's.
    platform::TimerId later(double seconds, EditorContext& editor,
                            std::function<void(App&, EditorContext&)> work);

    // Closing, hiding and showing editor windows.
    // The close of an editor window: hides it and answers false; any other window closes.
    bool hideEditorWindow(platform::Window& window);
    // Kills the window's processes now; they are reaped off the main thread.
    void stopEditorProcesses(EditorContext& editor);
    // Every editor window comes back; the key (else preferred, else first) one takes the focus.
    void showAllEditors();
    void dismissStartupWelcome(EditorContext& editor);

    // Render health probes and recovery.
    void healthTimerTick();
    void probeRenderHealth(EditorContext& editor);
    void inspectRenderSnapshot(EditorContext& editor, std::uint64_t probe,
                               const std::optional<platform::RgbaImage>& image,
                               const std::optional<std::string>& error);
    void renderProbeTimedOut(EditorContext& editor, std::uint64_t probe);
    void noteHealthFailure(EditorContext& editor, const std::string& reason);
    void recoverWindow(EditorContext& editor, const std::string& reason);
    void replaceWebView(EditorContext& editor);
    void logRenderRecovery(const std::string& message) const;

    // Quitting.
    void runQuitFlow();
    // What the quit saves: every page, hidden ones too, saves its session, then the layout is
    // saved through the session chain. `done` gets the first failure's sentence, or nothing.
    void saveEverySession(std::function<void(std::optional<std::string> error)> done);
    // Queues one start-up check of the Skyferry CLI unless one is pending or it is switched off.
    void scheduleSkyferryStartupInstall();
    // The Skyferry CLI's install queue and state, made on first use.
    skyferry::SkyferryService& skyferryService();
    void stopSkyferryForQuit();
    // Stores the "Install at launch" switch where the install queue sees it too.
    void setSkyferryInstallOnLaunch(bool enabled);
    // Asks for a bin folder and installs the "glyphwick" command there.
    void installCommandLineLauncher();

    // Quick capture: the one controller, made on first use.
    quick_capture::QuickCaptureController& quickCapture();
    // Shows the panel (not while quitting), focused as of the user's request.
    void presentQuickCapture(const platform::Activation& activation = {});
    // The keys that show the panel from anywhere on the desktop.
    void bindQuickCaptureKeys(const std::vector<std::string>& accelerators);
    // A kept note becomes a new tab of an editor window, saved in the session before `done`.
    void deliverQuickCapture(std::string name, std::string text, quick_capture::CaptureDone done);

    // The session.
    void restoreSessionAtLaunch();
    void restoreWindows(std::optional<nlohmann::json> stored);
    // Appends a session operation to the one chain; its outcome goes to `reply`.
    void enqueueRecovery(session::Operation operation, session::ChainReply reply);
    // The one writer of the session files. `done` gets the failure's sentence, or nothing.
    void saveSession(EditorContext* forWindow, bool layoutOnly,
                     std::function<void(std::optional<std::string> error)> done);
    // Removes a window for good: its processes, its watcher, its editor, its page.
    void tearDownWebView(EditorContext& editor);
    std::shared_ptr<EditorContext> shared(EditorContext& editor) const;

    platform::Application& application;
    platform::MainQueue& main;

    std::vector<std::shared_ptr<EditorContext>> editors;
    std::vector<std::string> pendingFiles; // paths opened while no editor window exists
    std::weak_ptr<EditorContext> startupWelcomeEditor;
    std::shared_ptr<EditorContext> preferredEditor;
    platform::UserDefaults& defaults;
    AppIcon appIcon = AppIcon::notebook;
    bool skyFerryStartupPending = false;
    std::string store;
    platform::SerialQueue recoveryIO{"recovery"};
    platform::SerialQueue fileReads{"file-reads"};
    // Long document texts on their way to or from the pages.
    // Shared with queued reads, which may finish after the App is gone.
    std::shared_ptr<documents::TextParts> textParts = std::make_shared<documents::TextParts>();
    platform::SerialQueue macroIO{"saved-macros"};
    platform::SerialQueue checksumIO{"checksums"};
    platform::SerialQueue handwritingIO{"handwriting"};
    bool recognizingHandwriting = false;
    pdf_export::PDFExportService pdfExport;
    platform::SerialQueue splitQueue{"split-file"};
    FolderTools folderTools{main};
    std::optional<platform::TimerId> healthTimer;
    bool quitting = false;
    std::uint64_t lastProbeID = 0;
    session::TaskChain recoveryChain;
    std::optional<std::string> recoveryGeneration; // of the last full save
    std::set<std::string> shortcutCaptureWindows;  // editor ids
    MainMenu mainMenu{*this};

private:
    void restoreFrame(platform::Window& window, const std::string& autosaveName);
    bool canJudgeRendering(const EditorContext& editor) const;
    void saveLayout(std::function<void(std::optional<std::string> error)> done);
    void quitFailed(const std::string& error);
    void shutDownEditors();

    std::string editorPagePath_;
    std::unique_ptr<ProcessUsageSampler> processUsage_;
    std::unique_ptr<DefaultsInstallSettings> skyferrySettings_;
    std::unique_ptr<skyferry::SkyferryService> skyferry_;
    std::unique_ptr<quick_capture::QuickCaptureController> quickCapture_;
    BridgeDispatcher dispatcher_;
    bool launched_ = false;
};

} // namespace gwpp
