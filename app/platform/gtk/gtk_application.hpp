#pragma once
// The application on GtkApplication: one instance per user session; a second start hands
// its files (or its wish to be shown) to the first one over D-Bus. A run driven by automation
// is an instance of its own.

#include "platform/application.hpp"
#include "platform/gtk/gio_file_manager.hpp"
#include "platform/gtk/gtk_alerts.hpp"
#include "platform/gtk/gtk_clipboard.hpp"
#include "platform/gtk/gtk_main_queue.hpp"
#include "platform/gtk/gtk_menus.hpp"
#include "platform/gtk/gtk_panels.hpp"
#include "platform/gtk/gtk_recent_documents.hpp"
#include "platform/gtk/gtk_uri_opener.hpp"
#include "platform/gtk/pixbuf_codec.hpp"
#include "platform/gtk/tesseract_recognizer.hpp"

#include <memory>
#include <set>
#include <vector>

typedef struct _GtkApplication GtkApplication;

namespace gwpp::gtk {

inline constexpr const char* application_id = "local.inkhollow.Glyphwick";

class AutomationHost;
class DesktopAppearance;
class GtkEditorWindow;
class GtkFileDropWebView;

class GtkPlatformApplication final : public platform::Application {
public:
    // `automation`: a WebDriver server may drive this run; it is then not unique on the bus.
    explicit GtkPlatformApplication(std::string resourcesFolder, bool automation = false);
    ~GtkPlatformApplication() override;

    void setDelegate(platform::ApplicationDelegate& delegate) { delegate_ = &delegate; }
    // Runs the main loop; returns the exit status.
    int run(int argc, char** argv);
    // Runs the main loop until the files are opened and the application ends.
    int run(const std::vector<std::string>& files);
    // Runs one application action in the running instance, if there is one; false when this
    // process is the first (it then starts as usual, unless the action was to quit).
    bool runInPrimary(const std::string& action);
    // Runs one application action of this instance right after launching.
    void runOnceLaunched(std::string action) { launchAction_ = std::move(action); }

    platform::MainQueue& mainQueue() override { return queue_; }
    std::string resourcesFolder() const override { return resources_; }
    std::unique_ptr<platform::WebView> makeWebView(platform::WebViewDelegate& delegate) override;
    std::unique_ptr<platform::Window> makeWindow(const platform::WindowGeometry& geometry,
                                                 platform::WebView& content,
                                                 platform::WindowDelegate& delegate) override;
    platform::Window* keyWindow() override;
    platform::Panels& panels() override { return panels_; }
    platform::Alerts& alerts() override { return alerts_; }
    platform::FileManager& fileManager() override { return fileManager_; }
    platform::Clipboard& clipboard() override { return clipboard_; }
    const platform::ImageCodec& imageCodec() const override { return codec_; }
    platform::TextRecognizer& textRecognizer() override { return recognizer_; }
    platform::UriOpener& uriOpener() override { return uriOpener_; }
    platform::Menus& menus() override { return *menus_; }
    platform::RecentDocuments& recentDocuments() override { return recent_; }
    GtkMenus& gtkMenus() { return *menus_; }
    std::unique_ptr<platform::CaptureView>
    makeCaptureView(const platform::CaptureViewContent& content,
                    platform::CaptureViewDelegate& delegate) override;
    platform::GlobalShortcuts& globalShortcuts() override;
    bool setIconImage(const std::string& pngPath) override;
    bool hasModalWindow() const override;
    void activate() override {}
    void terminate() override;
    void requestTermination() override;
    void replyToTermination(bool quit) override;

    GtkApplication* native() const { return app_; }
    bool automation() const { return automation_; }
    void forget(GtkEditorWindow* window) { windows_.erase(window); }
    void forget(GtkFileDropWebView* view);
    // The editors' web views, oldest first.
    const std::vector<GtkFileDropWebView*>& webViews() const { return views_; }
    // Opens a new, empty editor window the usual way; answers its web view.
    GtkFileDropWebView* openNewWindow();

    // What the GApplication signals report.
    void handleStartup();
    void handleActivate();
    void handleOpen(const std::vector<std::string>& paths);

private:
    GtkMainQueue queue_;
    GtkPanels panels_;
    GtkAlerts alerts_;
    GioFileManager fileManager_;
    GtkDesktopClipboard clipboard_;
    PixbufCodec codec_;
    TesseractRecognizer recognizer_;
    GtkUriOpener uriOpener_;
    GtkRecentDocuments recent_;
    std::string resources_;
    GtkApplication* app_ = nullptr;
    std::unique_ptr<GtkMenus> menus_;
    platform::ApplicationDelegate* delegate_ = nullptr;
    std::set<GtkEditorWindow*> windows_;
    std::vector<GtkFileDropWebView*> views_;
    bool automation_ = false;
    std::unique_ptr<AutomationHost> automationHost_;
    std::unique_ptr<DesktopAppearance> appearance_;
    std::unique_ptr<platform::GlobalShortcuts> shortcuts_; // made once the display is open
    std::vector<unsigned> signalSources_; // kept while the application runs, see handleStartup
    std::string launchAction_;
    bool activatedOnce_ = false;
    bool held_ = false;
};

} // namespace gwpp::gtk
